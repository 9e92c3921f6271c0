// What a download tells the update screen's meter, with real transfers from the test server: the
// listed size, the size the answer announces while it arrives, and a part continued from an
// earlier run.

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/https_test_fixture.h"
#include "tests/support/temp_folder.h"
#include "updater/tasks/md5.h"
#include "updater/tasks/partial_download.h"
#include "updater/tasks/super_download_file_task.h"
#include "updater/tasks/updater_api.h"

namespace updater::tasks {
namespace {

using namespace std::chrono_literals;

class DownloadMeterReportTest : public HttpsTest {
 protected:
  void SetUp() override {
    HttpsTest::SetUp();
    api_ = std::make_unique<UpdaterApi>();
  }
  void TearDown() override { api_.reset(); }

  std::shared_ptr<SuperDownloadFileTask> listFile(const std::string& filename,
                                                  const std::string& content) {
    states::UpdateList list;
    states::UpdateFileRecord record;
    record.filename = filename;
    record.url = server_->url("/files/" + filename);
    record.md5 = digestToHex(md5String(content));
    list.files.push_back(record);
    api_->updateState().setUpdateList(list);
    return std::make_shared<SuperDownloadFileTask>(api_.get(), record.url, folder_.path(), filename,
                                                   record.md5, false, "");
  }

  states::DownloadMeter::Totals totals() { return api_->downloadMeter().totals(); }

  // Waits until the meter has counted a byte (the server then holds the rest back); false after
  // far longer than any transfer of a few bytes takes.
  bool waitForFirstBytes() {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (totals().fetched == 0) {
      if (std::chrono::steady_clock::now() > deadline)
        return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  TempFolder folder_;
  std::unique_ptr<UpdaterApi> api_;
};

TEST_F(DownloadMeterReportTest, AListedFileCountsItsSizeAndEveryByteFetched) {
  const std::string content(300000, 'a');
  server_->setResponse("/files/data.pak", {200, content});
  auto task = listFile("data.pak", content);
  api_->downloadMeter().expect({{"data.pak", content.size()}, {"later.pak", 1000}});
  EXPECT_EQ(totals().toFetch, content.size() + 1000);

  ASSERT_TRUE(task->process());

  EXPECT_EQ(totals().fetched, content.size());
  EXPECT_EQ(totals().toFetch, content.size() + 1000);
}

TEST_F(DownloadMeterReportTest, TheAnswersLengthIsTheTotalWhileItArrives) {
  const std::string content(1 << 20, 'b');
  TestResponse stalled;
  stalled.body = content;
  stalled.fault = TestResponse::Fault::kStallBody;
  stalled.delay = 60s;
  server_->setResponse("/files/data.pak", stalled);
  auto task = listFile("data.pak", content);
  std::thread download([&] { task->process(); });

  const bool arrived = waitForFirstBytes();
  const states::DownloadMeter::Totals during = totals();
  task->abort();
  download.join();

  ASSERT_TRUE(arrived);
  EXPECT_GT(during.fetched, 0u);
  EXPECT_LT(during.fetched, content.size());
  EXPECT_EQ(during.toFetch, content.size());
  // Given up: nothing more is to come of it.
  EXPECT_EQ(totals().toFetch, totals().fetched);
}

TEST_F(DownloadMeterReportTest, APartFromAnEarlierRunLeavesOnlyTheRestToFetch) {
  const std::string content(1 << 20, 'c');
  const std::string md5 = digestToHex(md5String(content));
  const size_t held = 400000;
  const size_t perAnswer = 200000;
  {
    std::ofstream part((folder_.path() / PartialFileName(md5, "data.pak")).string(),
                       std::ios::binary);
    part << content.substr(0, held);
  }
  // Each answer is a part from where the file ends, cut off after 200 000 bytes; as the second
  // request arrives, the first answer has been counted whole.
  TestResponse parts{200, content};
  parts.closeAfterBytes = perAnswer;
  std::atomic<int> requests{0};
  std::optional<states::DownloadMeter::Totals> atSecondRequest;
  parts.onRequest = [&] {
    if (++requests == 2)
      atSecondRequest = totals();
  };
  server_->setResponse("/files/data.pak", parts);
  auto task = listFile("data.pak", content);

  ASSERT_TRUE(task->process());

  ASSERT_TRUE(atSecondRequest);
  EXPECT_EQ(atSecondRequest->fetched, perAnswer);
  EXPECT_EQ(atSecondRequest->toFetch, content.size() - held);
  EXPECT_EQ(totals().fetched, content.size() - held);
  EXPECT_EQ(totals().toFetch, content.size() - held);
}

TEST_F(DownloadMeterReportTest, AServerSendingTheWholeFileInsteadOfThePartRaisesTheTotal) {
  const std::string content(1 << 20, 'd');
  const std::string md5 = digestToHex(md5String(content));
  {
    std::ofstream part((folder_.path() / PartialFileName(md5, "data.pak")).string(),
                       std::ios::binary);
    part << content.substr(0, 400000);
  }
  TestResponse whole{200, content};
  whole.ignoreRange = true;
  server_->setResponse("/files/data.pak", whole);
  auto task = listFile("data.pak", content);

  ASSERT_TRUE(task->process());

  EXPECT_EQ(totals().fetched, content.size());
  EXPECT_EQ(totals().toFetch, content.size());
}

}  // namespace
}  // namespace updater::tasks
