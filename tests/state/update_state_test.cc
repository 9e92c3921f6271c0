/*
 * Drives UpdateState through its public calls and checks two things after each step: the exact
 * sequence of events a listener receives, and the values the getters then return. The fixture
 * registers a recorder on a fresh state, and a test drains it with take(), so each comparison
 * covers just the events since the previous take(). Progress, per-file flags and snapshots all
 * derive from the stored update list, so setUpdateList comes before the calls that change flags or
 * mark files done. Packed lists are also tested on their own through their builder, and the
 * remaining tests cover servers, folder choices and listener removal.
 */
#include "updater/state/update_state.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "app/core/folders.h"
#include "tests/support/event_recorder.h"
#include "tests/support/log_capture.h"

namespace updater::states {
namespace {

using E = UpdateStateEvents;
using Events = std::vector<E>;

// Sets the name alone; the other fields keep their defaults, under which a record needs its
// download, so a fresh record counts as unfinished work.
UpdateFileRecord Record(const std::string& filename) {
  UpdateFileRecord record;
  record.filename = filename;
  return record;
}

// Keeps the names in the given order and does not merge equal ones, which the duplicate-name tests
// depend on.
UpdateList List(std::initializer_list<const char*> names) {
  UpdateList list;
  list.updateRequired = true;
  for (const char* name : names)
    list.files.push_back(Record(name));
  return list;
}

// The recorder is declared after the state and so is destroyed before it; TearDown takes it off
// the state while both still exist.
class UpdateStateTest : public ::testing::Test {
 protected:
  void SetUp() override { state_.addListener(&events_); }
  void TearDown() override { state_.removeListener(&events_); }

  UpdateState state_;
  EventRecorder<E> events_;
};

// With zero files there is nothing to divide by, yet progress must read 100, and AllDone must
// follow UpdateListReady within the same call.
TEST_F(UpdateStateTest, EmptyListIsDoneAtOnce) {
  state_.setUpdateList(UpdateList{});
  EXPECT_EQ(events_.take(), (Events{E::ProgressChanged, E::UpdateListReady, E::AllDone}));
  EXPECT_EQ(state_.getProgress(), 100u);
}

TEST_F(UpdateStateTest, ProgressFollowsDoneAndUntouchedRecords) {
  // The progress a listener reads while the event is delivered (the state lock is recursive).
  struct ProgressReader : IListenerBase<E> {
    UpdateState* state = nullptr;
    std::vector<uint32_t> seen;
    void onEvent(E event) override {
      if (event == E::ProgressChanged)
        seen.push_back(state->getProgress());
    }
  } reader;
  reader.state = &state_;
  state_.addListener(&reader);

  // Announcing a list sends ProgressChanged first, which gives the reader its first value, 0.
  state_.setUpdateList(List({"a", "b", "c"}));
  EXPECT_EQ(events_.take(), (Events{E::ProgressChanged, E::UpdateListReady}));
  EXPECT_EQ(state_.getUpdateList().files.size(), 3u);

  // A record that needs neither download nor removal counts as settled without being marked done.
  // Setting the flags sends no event; checkFileFlags then reports that "a" and "c" still need
  // work.
  state_.setFileFlags("b", false, false);
  state_.checkFileFlags();
  EXPECT_EQ(events_.take(), Events{E::FilesNeedWork});

  state_.markFileDone("a", false);
  EXPECT_EQ(events_.take(), Events{E::ProgressChanged});
  EXPECT_EQ(state_.getProgress(), 66u);  // 2 of 3, integer division

  // The second argument decides whether FileWritten is sent: it was absent for "a" above and
  // appears here, between ProgressChanged and AllDone.
  state_.markFileDone("c", true);
  EXPECT_EQ(events_.take(), (Events{E::ProgressChanged, E::FileWritten, E::AllDone}));
  EXPECT_EQ(state_.getProgress(), 100u);

  // ProgressChanged of markFileDone comes before the count is recomputed.
  EXPECT_EQ(reader.seen, (std::vector<uint32_t>{0, 0, 66}));
  // The reader is local to this test while the state lives on until the fixture goes, so it must
  // be removed before it leaves scope.
  state_.removeListener(&reader);
}

// A name that is not in the list changes no record and so sends no ProgressChanged. The check for
// completion still looks at the whole list: once "a" needs nothing, even a write of "missing" ends
// with AllDone.
TEST_F(UpdateStateTest, UnknownFileDoneOnlyReportsTheWrite) {
  state_.setUpdateList(List({"a"}));
  events_.take();
  state_.markFileDone("missing", true);
  EXPECT_EQ(events_.take(), Events{E::FileWritten});
  state_.markFileDone("missing", false);
  EXPECT_EQ(events_.take(), Events{});

  state_.setFileFlags("a", false, false);
  state_.markFileDone("missing", true);
  EXPECT_EQ(events_.take(), (Events{E::FileWritten, E::AllDone}));
}

TEST_F(UpdateStateTest, CheckFileFlagsAndDuplicateNames) {
  state_.setUpdateList(List({"x", "x"}));
  events_.take();
  // Only the first record of a name is found.
  state_.setFileFlags("x", false, false);
  state_.checkFileFlags();
  EXPECT_EQ(events_.take(), Events{E::FilesNeedWork});
  const UpdateList list = state_.getUpdateList();
  EXPECT_FALSE(list.files[0].needsDownload);
  EXPECT_TRUE(list.files[1].needsDownload);

  // A pending removal is work just as a pending download is; AllDone comes only when both flags
  // are clear.
  state_.setUpdateList(List({"r"}));
  state_.setFileFlags("r", false, true);
  events_.take();
  state_.checkFileFlags();
  EXPECT_EQ(events_.take(), Events{E::FilesNeedWork});
  state_.setFileFlags("r", false, false);
  state_.checkFileFlags();
  EXPECT_EQ(events_.take(), Events{E::AllDone});
}

// Flags set by position reach that very record, even one whose name comes twice; once the list
// has been replaced, the position in the old list stands for its name in the new one.
TEST_F(UpdateStateTest, FlagsSetByPositionInTheStatesListOrByNameOnceReplaced) {
  state_.setUpdateList(List({"x", "x", "y"}));
  // The snapshot is held across the replacement below, because setFileFlagsAt needs the list that
  // a position refers to.
  const FileListSnapshot old = state_.getFileListSnapshot();
  // Position 1 is the second "x", which setting flags by name could not reach. Its work entry
  // drops to 0 once neither flag is set.
  state_.setFileFlagsAt(*old.files, 1, false, false);
  UpdateList list = state_.getUpdateList();
  EXPECT_TRUE(list.files[0].needsDownload);
  EXPECT_FALSE(list.files[1].needsDownload);
  EXPECT_EQ(state_.getFileListSnapshot().work[1], 0);

  state_.setUpdateList(List({"y", "x"}));
  // Position 2 in the old list is "y", which sits at position 0 in the new one, so the flags must
  // land there and leave "x" untouched.
  state_.setFileFlagsAt(*old.files, 2, false, true);
  list = state_.getUpdateList();
  EXPECT_FALSE(list.files[0].needsDownload);
  EXPECT_TRUE(list.files[0].needsRemove);
  EXPECT_TRUE(list.files[1].needsDownload);
}

// Each field varies with its own divisor of i, so the records mix many combinations and a field
// stored in another's place or taken from a neighbouring record shows up. The list is read back
// three ways: as a copy, as a packed snapshot, and by name.
TEST_F(UpdateStateTest, StoredListKeepsEveryFieldOfEveryRecord) {
  UpdateList list;
  list.updateRequired = true;
  for (int i = 0; i < 300; ++i) {
    UpdateFileRecord record;
    record.mayBeModified = i % 2 == 0;
    record.mayBeRemoved = i % 3 == 0;
    record.shouldBeRemoved = i % 5 == 0;
    record.url =
        i % 7 == 0 ? "" : "https://files/" + std::to_string(i) + "?q=" + std::string(i, 'u');
    // Names in no particular order, some sharing a prefix with others.
    record.filename = "dir" + std::to_string(i % 11) + "/f" + std::to_string((i * 37) % 300);
    // Lengths run from 0 to 32, so empty and partial texts are stored as well as full-length
    // digests.
    record.md5 = std::string(i % 33, 'a' + i % 26);
    record.accessMode = i % 4 == 0 ? "0755" : "";
    // Records 3, 11, 19 and so on keep a default delta; the packed entry may then have none, which
    // the comparison below treats as equal to FileDelta().
    if (i % 8 != 3)
      record.delta.size = static_cast<uint64_t>(i) * 1000003;
    record.done = i % 6 == 0;
    record.needsDownload = i % 4 != 1;
    record.needsRemove = i % 9 == 0;
    list.files.push_back(record);
  }
  state_.setUpdateList(list);

  const UpdateList stored = state_.getUpdateList();
  EXPECT_TRUE(stored.updateRequired);
  ASSERT_EQ(stored.files.size(), list.files.size());
  const FileListSnapshot snapshot = state_.getFileListSnapshot();
  ASSERT_EQ(snapshot.files->size(), list.files.size());
  for (size_t i = 0; i < list.files.size(); ++i) {
    SCOPED_TRACE(i);
    const UpdateFileRecord& want = list.files[i];
    const UpdateFileRecord& got = stored.files[i];
    EXPECT_EQ(got.mayBeModified, want.mayBeModified);
    EXPECT_EQ(got.mayBeRemoved, want.mayBeRemoved);
    EXPECT_EQ(got.shouldBeRemoved, want.shouldBeRemoved);
    EXPECT_EQ(got.url, want.url);
    EXPECT_EQ(got.filename, want.filename);
    EXPECT_EQ(got.md5, want.md5);
    EXPECT_EQ(got.accessMode, want.accessMode);
    EXPECT_EQ(got.delta, want.delta);
    EXPECT_EQ(got.done, want.done);
    EXPECT_EQ(got.needsDownload, want.needsDownload);
    EXPECT_EQ(got.needsRemove, want.needsRemove);
    const PackedFileEntry entry = (*snapshot.files)[i];
    EXPECT_EQ(entry.url, want.url);
    EXPECT_EQ(entry.filename, want.filename);
    EXPECT_EQ(entry.delta ? *entry.delta : FileDelta(), want.delta);
    EXPECT_EQ(snapshot.needsDownload(i), want.needsDownload);
    EXPECT_EQ(snapshot.done(i), want.done);
    // Found by name: the first record of that name.
    const size_t first = static_cast<size_t>(
        std::find_if(list.files.begin(), list.files.end(),
                     [&](const UpdateFileRecord& r) { return r.filename == want.filename; }) -
        list.files.begin());
    EXPECT_EQ(snapshot.files->find(want.filename), first);
  }
  // "dir1" is only the beginning of stored names, and file numbers stop at 299, so neither lookup
  // may match: a name has to be equal as a whole.
  EXPECT_EQ(snapshot.files->find("dir1"), PackedFileList::kNotFound);
  EXPECT_EQ(snapshot.files->find("dir1/f9999"), PackedFileList::kNotFound);
}

// A list packed file by file, in name order or not, finds each of its files by name; texts of any
// length share its blocks, and one longer than a block has one of its own.
TEST(PackedFileListTest, FindsEveryFileInAnyOrderAndSeesANameGivenTwice) {
  const std::string longUrl(3 << 20, 'u');
  for (const std::vector<std::string>& names : std::vector<std::vector<std::string>>{
           {"a", "b/c", "b/d", "z"}, {"z", "b/d", "a", "b/c"}, {"b/c", "a", "b/c"}}) {
    PackedFileListBuilder builder;
    for (size_t i = 0; i < names.size(); ++i) {
      UpdateFileRecord record;
      record.filename = names[i];
      record.url = i == 1 ? longUrl : "https://cdn/" + names[i];
      // The digit differs by position, so the two "b/c" records can be told apart when read by
      // index.
      record.md5 = std::string(32, static_cast<char>('0' + i));
      builder.add(record);
      EXPECT_EQ(builder.filename(i), names[i]);
    }
    const PackedFileList list = builder.finish();
    ASSERT_EQ(list.size(), names.size());
    // Only the third list has three names, and it is the one that repeats "b/c".
    const bool repeated = names.size() == 3;
    EXPECT_EQ(list.hasRepeatedName(), repeated);
    for (size_t i = 0; i < names.size(); ++i) {
      const size_t found = list.find(names[i]);
      // A name given twice is found at its first place.
      ASSERT_EQ(found, repeated && i == 2 ? 0u : i);
      // Lookup by name leads to the first "b/c", but reading by index must still give the second
      // one with its own url and md5.
      EXPECT_EQ(list[i].filename, names[i]);
      EXPECT_EQ(list[i].url, i == 1 ? longUrl : "https://cdn/" + names[i]);
      EXPECT_EQ(list[i].md5, std::string(32, static_cast<char>('0' + i)));
    }
    EXPECT_EQ(list.find("b"), PackedFileList::kNotFound);
    // finish() hands over the contents and leaves the builder empty.
    EXPECT_EQ(builder.size(), 0u);
  }
}

TEST_F(UpdateStateTest, ProgressCountsFlagsChangedBackAndForth) {
  // Flags set, cleared and set again, and files marked done twice, each count once.
  state_.setUpdateList(List({"a", "b", "c", "d"}));
  state_.setFileFlags("a", false, false);
  state_.setFileFlags("a", true, false);
  state_.setFileFlags("b", false, true);
  state_.setFileFlags("b", false, false);
  state_.setFileFlags("c", false, false);
  events_.take();
  // Flag changes alone do not refresh the progress; this call recounts it, and sends no event
  // while files remain. Here "a" needs its download again and "d" was never touched, so 2 of 4
  // gives 50.
  state_.checkAllDownloaded();
  EXPECT_EQ(state_.getProgress(), 50u);  // b and c
  state_.markFileDone("a", false);
  // The repeated mark sends ProgressChanged again but must not raise the count: 3 of 4 stays 75.
  state_.markFileDone("a", false);
  EXPECT_EQ(state_.getProgress(), 75u);
  // A done record stays done whatever its flags become.
  state_.setFileFlags("a", true, true);
  state_.checkAllDownloaded();
  EXPECT_EQ(state_.getProgress(), 75u);
  EXPECT_EQ(events_.take(), (Events{E::ProgressChanged, E::ProgressChanged}));
  state_.markFileDone("d", true);
  EXPECT_EQ(events_.take(), (Events{E::ProgressChanged, E::FileWritten, E::AllDone}));
  EXPECT_EQ(state_.getProgress(), 100u);
}

TEST_F(UpdateStateTest, ServersAndSelection) {
  state_.addServers({"https://a", "https://b"});
  state_.setServerSpeed("https://a", 12);
  state_.setServerSpeed("https://c", 30);
  state_.addServers({"https://a", "https://b"});
  EXPECT_EQ(state_.getServers(), (std::map<std::string, int64_t>{
                                     {"https://a", 9999}, {"https://b", 9999}, {"https://c", 30}}));
  EXPECT_EQ(events_.take(), Events{});

  EXPECT_EQ(state_.getSelectedServer(), "");
  state_.setSelectedServer("https://b");
  EXPECT_EQ(events_.take(), Events{E::ServerSelected});
  EXPECT_EQ(state_.getSelectedServer(), "https://b");
}

// The two choices are stored under the keys "portable" and "user_install"; `found` and `key` are
// the pair expected back.
struct BestFolderCase {
  FolderChoice portable;
  FolderChoice user_install;
  bool found;
  std::string key;
};

// The fourth value of a choice must be true for it to be picked at all, and only then does the
// last one, the priority, count. In the first case portable has the higher priority, 1 against 0,
// yet loses because its flag is false.
TEST_F(UpdateStateTest, SelectBestFolder) {
  const std::vector<BestFolderCase> cases = {
      {{"/p", true, true, false, 1}, {"/u", true, true, true, 0}, true, "user_install"},
      {{"/p", true, true, true, 1}, {"/u", true, true, true, 0}, true, "portable"},
      // Equal priority: the first key in ascending order stays.
      {{"/p", true, true, true, 0}, {"/u", true, true, true, 0}, true, "portable"},
      {{"/p", true, true, true, 0}, {"/u", true, true, true, 5}, true, "user_install"},
      {{"/p", true, true, false, 0}, {"/u", true, true, false, 5}, false, ""},
  };
  for (const BestFolderCase& c : cases) {
    // A new state for each case keeps folder choices from carrying over.
    UpdateState state;
    state.setFolderChoice("portable", c.portable);
    state.setFolderChoice("user_install", c.user_install);
    EXPECT_EQ(state.selectBestFolder(), std::make_pair(c.found, c.key))
        << c.portable.priority << " " << c.user_install.priority;
  }
}

TEST_F(UpdateStateTest, FoldersAndSelectedPath) {
  LogCapture log;
  EXPECT_EQ(state_.getSelectedPath(), GetProgramFolder().string());
  EXPECT_EQ(log.messagesOf("updater::states::UpdateState::getSelectedPath"),
            std::vector<std::string>{"no path selected!"});

  state_.setFolderChoice("a", {"/a", true, true, false, 0});
  state_.setFolderChoice("b", {"/b", true, false, false, 0});
  state_.setFolderChoice("c", {"/c", true, true, false, 0});
  state_.setFolderChoice("d", {"/d", false, true, false, 0});
  // Both leading flags must be true, which rules out "b" and "d"; the rest come in descending key
  // order.
  EXPECT_EQ(state_.getUsableFolders(), (std::vector<std::string>{"c", "a"}));

  // Setting a key again replaces its choice, and the selection is by key, so the path returned is
  // the new "/c2".
  state_.setFolderChoice("c", {"/c2", true, true, false, 0});
  state_.setSelectedFolder("c");
  EXPECT_EQ(state_.getSelectedPath(), "/c2");
  EXPECT_TRUE(log.take().empty());
  EXPECT_EQ(events_.take(), Events{});
}

// Removes itself, and optionally another listener, on its first event.
struct RemovingListener : IListenerBase<E> {
  UpdateState* state = nullptr;
  IListenerBase<E>* also_remove = nullptr;
  int calls = 0;
  void onEvent(E) override {
    ++calls;
    state->removeListener(this);
    if (also_remove)
      state->removeListener(also_remove);
  }
};

TEST_F(UpdateStateTest, ListenerRemovesItselfAndOthersDuringANotification) {
  // Members lie in declaration order, and delivery follows pointer order.
  struct {
    EventRecorder<E> before;
    RemovingListener remover;
    EventRecorder<E> after;
  } listeners;
  listeners.remover.state = &state_;
  listeners.remover.also_remove = &listeners.after;
  // Registered in the reverse of their memory order, so the expected result cannot come from
  // registration order.
  state_.addListener(&listeners.after);
  state_.addListener(&listeners.remover);
  state_.addListener(&listeners.before);

  state_.setSelectedServer("s1");
  state_.setSelectedServer("s2");
  EXPECT_EQ(listeners.remover.calls, 1);
  // Removed during the first notification, before its turn came.
  EXPECT_EQ(listeners.after.take(), Events{});
  EXPECT_EQ(listeners.before.take(), (Events{E::ServerSelected, E::ServerSelected}));
  EXPECT_EQ(events_.take(), (Events{E::ServerSelected, E::ServerSelected}));
  state_.removeListener(&listeners.before);
}

}  // namespace
}  // namespace updater::states
