#include "updater/tasks/check_version_get_update_list_task.h"

#include <functional>
#include <memory>
#include <utility>

#include "diagnostics/version.h"
#include "platform/built_in_settings.h"
#include "platform/settings.h"
#include "runtime/task_base.h"
#include "runtime/thread_pool.h"
#include "updater/tasks/md5.h"
#include "updater/tasks/retry_pause.h"
#include "updater/tasks/signed_release_check.h"
#include "updater/tasks/workflow_messages.h"

namespace updater::tasks {

namespace {

// A file list's parse, on the worker that the transfer leaves free. Aborted (the pool stops) or
// dropped unrun, it gives the parse back to the transfer, which would otherwise wait for it. May
// run after the version check has ended; it holds nothing of it.
class ListParseTask : public TaskBase {
 public:
  ListParseTask(std::function<void()> parse, std::function<void()> abandon)
      : parse_(std::move(parse)), abandon_(std::move(abandon)) {}
  ~ListParseTask() override { abandon_(); }

  bool process() override {
    parse_();
    return true;
  }
  void abort() override { abandon_(); }

 private:
  const std::function<void()> parse_;
  const std::function<void()> abandon_;
};

}  // namespace

CheckVersionGetUpdateListTask::CheckVersionGetUpdateListTask(UpdaterApi* api,
                                                             std::string product,
                                                             std::string branch)
    : NetworkBaseTask(api), branch_(std::move(branch)), product_(std::move(product)) {}

std::string CheckVersionGetUpdateListTask::ProductKey(const std::string& product,
                                                      const std::string& branch) {
  // The branch name does not enter the digest, so two non-release branches of one product share a
  // key; the request carries the branch separately.
  if (branch == kReleaseBranch)
    return product;
  return digestToHex(md5String(product + "_corvanta"));
}

bool CheckVersionGetUpdateListTask::process() {
  std::string base = api()->updateState().getSelectedServer();
  if (base.empty())
    base = platform::Setting(platform::kUpdateServerUrlSetting, platform::kBuiltInUpdateServerUrl);
  const std::string productKey = ProductKey(product_, branch_);
  // The list is parsed by a task on the pool while it arrives: the other worker is free until the
  // list is there.
  ThreadPool* pool = &api()->pool();
  client().setFileListParseRunner(
      [pool](std::function<void()> parse, std::function<void()> abandon) {
        pool->post(std::make_shared<ListParseTask>(std::move(parse), abandon));
        // A pool stopping meanwhile may have aborted its tasks before this one was queued, and
        // runs none from now on.
        if (!pool->impl() || pool->impl()->isStopped())
          abandon();
      });
  // Unlike the other network steps, this loop does not look at aborted(): after an abort every
  // remaining attempt fails at once in the interrupted client.
  for (int attempt = 0; attempt < kServiceRequestAttempts; ++attempt) {
    states::PackedUpdateList list;
    if (client().requestCheckVersionGetUpdateList(base, productKey, kVersionString, branch_,
                                                  list)) {
      // Between reading the list and using it: the signed metadata, when the launcher has keys.
      switch (CheckListAgainstSignedRelease(client(), product_, branch_,
                                            api()->updateState().getSelectedPath(), &list)) {
        case SignedListVerdict::kUse:
          api()->updateState().setPackedUpdateList(list);
          return true;
        case SignedListVerdict::kRefused:
          return false;
        case SignedListVerdict::kUnavailable:
          break;
      }
    }
    RetryPause();
  }
  return false;
}

}  // namespace updater::tasks
