/*
 * Runs task graphs inline by passing nullptr to Execute, so no pool or timing is involved and the
 * order of execution is exact. Journal hands out tasks that record their names as they run, and
 * the tests compare that list with the expected path through success and failure successors.
 * Cancellation, counted conditions and chains are checked the same way.
 */
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/counted_condition_task.h"
#include "runtime/task_base.h"
#include "runtime/task_chain.h"
#include "tests/support/log_capture.h"

namespace {

// Records, in one list, the name of every task body that ran.
class Journal {
 public:
  // The body keeps a pointer to this Journal, so the Journal must outlive the execution of its
  // tasks. The name is recorded before the result is returned, which makes failing tasks show up
  // as well.
  TaskPtr task(const std::string& name, bool result = true) {
    return std::make_shared<FunctionTask>([this, name, result] {
      std::lock_guard<std::mutex> lock(mutex_);
      entries_.push_back(name);
      return result;
    });
  }
  std::vector<std::string> entries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> entries_;
};

TEST(TaskTest, InlineExecutionRunsTheMatchingListDepthFirst) {
  Journal journal;
  auto a = journal.task("A");
  auto b = journal.task("B");
  auto c = journal.task("C");
  auto d = journal.task("D", false);
  auto e = journal.task("E");
  auto not_run = journal.task("on failure of A");
  auto after_d_failed = journal.task("after D failed");
  auto after_d_succeeded = journal.task("after D succeeded");
  a->addOnSuccess(b);
  a->addOnSuccess(d);
  a->addOnFailure(not_run);
  b->addOnSuccess(c);
  d->addOnFailure(after_d_failed);
  d->addOnSuccess(after_d_succeeded);
  c->addOnSuccess(e);

  // The result is that of A's own body: D fails further down, yet this stays true.
  EXPECT_TRUE(a->Execute(nullptr));
  // B's whole branch (C, then E) finishes before A's second successor D starts. D returns false,
  // so its failure list runs.
  EXPECT_EQ(journal.entries(),
            (std::vector<std::string>{"A", "B", "C", "E", "D", "after D failed"}));
}

TEST(TaskTest, FailureWithoutSuccessorsEndsQuietlyAndNullSuccessorsAreIgnored) {
  Journal journal;
  auto failing = journal.task("failing", false);
  failing->addOnSuccess(journal.task("never"));
  failing->addOnFailure(nullptr);
  failing->addOnBoth(nullptr);
  EXPECT_TRUE(failing->failuresForTesting().empty());
  EXPECT_EQ(failing->successesForTesting().size(), 1u);
  EXPECT_FALSE(failing->Execute(nullptr));
  EXPECT_EQ(journal.entries(), std::vector<std::string>{"failing"});
}

TEST(TaskTest, CancelledTaskIsRefusedWithItsRecord) {
  LogCapture capture;
  Journal journal;
  auto task = journal.task("body");
  task->addOnBoth(journal.task("successor"));
  // Even a successor added for both outcomes must stay unrun, since a refused task has no outcome.
  task->cancel();
  EXPECT_FALSE(task->Execute(nullptr));
  EXPECT_TRUE(journal.entries().empty());
  EXPECT_EQ(capture.messagesOf("TaskBase::Execute"),
            std::vector<std::string>{"Aborting tasks because of something happen"});
}

TEST(CountedConditionTaskTest, SucceedsFromTheNthExecutionOn) {
  Journal journal;
  auto join = std::make_shared<CountedConditionTask>(3);
  join->addOnSuccess(journal.task("joined"));
  join->addOnFailure(journal.task("not yet"));
  std::vector<bool> results;
  for (int i = 0; i < 5; ++i)
    results.push_back(join->Execute(nullptr));
  // With a threshold of 3, executions 1 and 2 fail and 3 to 5 succeed; reaching the count doesn't
  // reset it.
  EXPECT_EQ(results, (std::vector<bool>{false, false, true, true, true}));
  EXPECT_EQ(journal.entries(),
            (std::vector<std::string>{"not yet", "not yet", "joined", "joined", "joined"}));

  auto zero = std::make_shared<CountedConditionTask>(0);
  EXPECT_TRUE(zero->Execute(nullptr));
  EXPECT_TRUE(zero->Execute(nullptr));
}

TEST(TaskChainTest, RunsInOrderUntilOneFails) {
  Journal journal;
  TaskChain chain;
  chain.append(journal.task("first"));
  chain.append(journal.task("second", false));
  chain.append(journal.task("third"));
  ASSERT_TRUE(chain.head());
  chain.head()->Execute(nullptr);
  EXPECT_EQ(journal.entries(), (std::vector<std::string>{"first", "second"}));
}

}  // namespace
