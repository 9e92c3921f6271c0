// The publish command as an operator runs it: the store it fills (files once, compressed copies,
// patches that really apply), the metadata's bytes, the switch of the branch and what stops it,
// one publish per branch at a time, and the lists and objects the service then answers.

#include <csignal>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/stat.h>
#include <boost/filesystem/operations.hpp>

#include "release/store_layout.h"
#include "release/content_digests.h"
#include "service/publish_config.h"
#include "tests/service/publish_fixture.h"

namespace fs = boost::filesystem;

namespace {

// The pointer leads into `metadata` and ends with it. On a temporary, as in FindFile(current(...),
// ...)->sha256, the member has to be copied within the same statement.
const ReleaseFile* FindFile(const ReleaseMetadata& metadata, const std::string& name) {
  for (const ReleaseFile& file : metadata.files) {
    if (file.name == name)
      return &file;
  }
  return nullptr;
}

// The entry belongs to `list`, with the same limit on temporaries as in FindFile. Comparing the C
// string with a std::string compares the text, not the pointers.
const rapidjson::Value* FindListed(const rapidjson::Document& list, const std::string& name) {
  for (const rapidjson::Value& file : list["response"]["files"].GetArray()) {
    if (file["filename"].GetString() == name)
      return &file;
  }
  return nullptr;
}

// Walks the subfolders of the store's objects and keeps the bare file names. An object is named by
// the digest of its content, so equal sets from two stores mean the same objects without reading
// them.
std::set<std::string> ObjectNames(const std::string& releases) {
  std::set<std::string> names;
  for (fs::recursive_directory_iterator it(releases + "/.store/objects"), end; it != end; ++it) {
    if (fs::is_regular_file(it->path()))
      names.insert(it->path().filename().string());
  }
  return names;
}

class PublishCommandTest : public PublishTest {};

// The object of an unchanged file is measured before the two later publishes, so that a rewrite
// would show. The metadata is then checked in three rounds: the files themselves, the compressed
// copies and the patches.
TEST_F(PublishCommandTest, ThreeVersionsGiveEachFileOneObjectWithCompressedCopiesAndPatches) {
  const std::string folders[] = {writeSample(1), writeSample(2), writeSample(3)};
  ASSERT_EQ(publish(folders[0], "player-win", "release"), 0);
  const std::string unchanged =
      FindFile(current("player-win", "release"), "lib/Corvanta.exe")->sha256;
  struct stat before {};
  ASSERT_EQ(::stat(storePath(unchanged).c_str(), &before), 0);
  ASSERT_EQ(publish(folders[1], "player-win", "release"), 0);
  ASSERT_EQ(publish(folders[2], "player-win", "release"), 0);

  const BranchHistory branch = history("player-win", "release");
  ASSERT_EQ(branch.releases.size(), 3u);
  EXPECT_EQ(branch.releases[0].version, "3");
  EXPECT_EQ(branch.releases[2].version, "1");
  std::vector<ReleaseMetadata> releases;
  // The history runs from newest to oldest; reading it backwards makes releases[v] the metadata of
  // version v + 1, in step with folders[v].
  for (int i = 2; i >= 0; --i)
    releases.push_back(metadata(branch.releases[i].metadata));

  // Every file of every version is its object, named by its SHA-256, with its MD5 beside it.
  for (int v = 0; v < 3; ++v) {
    const SampleRelease sample = MakeSampleRelease(v + 1);
    ASSERT_EQ(releases[v].files.size(), sample.files.size());
    EXPECT_EQ(releases[v].version, std::to_string(v + 1));
    for (const ReleaseFile& file : releases[v].files) {
      const std::string source = folders[v] + "/" + file.name;
      SCOPED_TRACE(source);
      EXPECT_EQ(file.sha256, Sha256sumOf(source));
      EXPECT_EQ(file.md5, Md5sumOf(source));
      EXPECT_EQ(file.size, fs::file_size(source));
      EXPECT_EQ(FileBytes(storePath(file.sha256)), sample.files.at(file.name));
      EXPECT_EQ(file.access_mode, file.name == "lib/Corvanta.exe" ? "0755" : "");
      EXPECT_EQ(file.may_be_modified, file.name == "settings.ini");
      EXPECT_EQ(file.may_be_removed, file.name == "settings.ini");
    }
  }
  // A file already stored was not copied again.
  struct stat after {};
  ASSERT_EQ(::stat(storePath(unchanged).c_str(), &after), 0);
  // Replacing the object would give it another inode, and writing it in place would change its
  // modification time; the two checks cover both ways.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mode & 0777, 0444u);
  EXPECT_TRUE(releases[0].removed.empty());
  ASSERT_EQ(releases[2].removed.size(), 1u);
  EXPECT_EQ(releases[2].removed[0].name, "old.dat");
  EXPECT_EQ(FindFile(releases[2], "old.dat"), nullptr);

  // Compressed copies where they save at least 10 %: the text, not the random bytes.
  for (const ReleaseMetadata& release : releases) {
    for (const ReleaseFile& file : release.files) {
      SCOPED_TRACE(release.version + " " + file.name);
      const bool compressible = file.name == "assets/notes.txt" || file.name == "settings.ini";
      if (file.name == "settings.ini" || file.name == "old.dat") {
        // A few bytes: the frame's header alone is more than a tenth of them.
        EXPECT_FALSE(file.compressed);
        continue;
      }
      // The empty file gets here as not compressible, so it must have no copy.
      ASSERT_EQ(bool(file.compressed), compressible);
      if (!file.compressed)
        continue;
      // Ten percent in whole numbers: a file of 1000 bytes may have a copy of 900 at most, as 900
      // * 10 <= 1000 * 9.
      EXPECT_LE(file.compressed->size * 10, file.size * 9);
      const std::string frame = FileBytes(storePath(file.compressed->sha256));
      EXPECT_EQ(frame.size(), file.compressed->size);
      EXPECT_EQ(Sha256Hex(frame), file.compressed->sha256);
      std::string decoded;
      ASSERT_TRUE(Decompress(frame, &decoded));
      EXPECT_EQ(Sha256Hex(decoded), file.sha256);
    }
  }

  // Patches from every different file of the same name in the versions before (up to three),
  // none from an equal one; each applies to its file and gives the new one, and each is smaller
  // than what it saves downloading.
  auto patch_sources = [&](int v, const std::string& name) {
    std::set<std::string> sources;
    for (const FilePatch& patch : FindFile(releases[v], name)->patches)
      sources.insert(patch.from_sha256);
    return sources;
  };
  auto sha = [&](int v, const std::string& name) { return FindFile(releases[v], name)->sha256; };
  EXPECT_TRUE(patch_sources(0, "lib/engine.bin").empty());
  EXPECT_EQ(patch_sources(1, "lib/engine.bin"), std::set<std::string>{sha(0, "lib/engine.bin")});
  EXPECT_EQ(patch_sources(2, "lib/engine.bin"),
            (std::set<std::string>{sha(0, "lib/engine.bin"), sha(1, "lib/engine.bin")}));
  EXPECT_EQ(patch_sources(2, "lib/codec.so"),
            (std::set<std::string>{sha(0, "lib/codec.so"), sha(1, "lib/codec.so")}));
  // The notes did not change from version 2 to 3: a patch from version 1 only.
  EXPECT_EQ(sha(1, "assets/notes.txt"), sha(2, "assets/notes.txt"));
  EXPECT_EQ(patch_sources(2, "assets/notes.txt"),
            std::set<std::string>{sha(0, "assets/notes.txt")});
  // This file has the same bytes in all three versions, and a launcher that holds it needs no
  // download.
  EXPECT_TRUE(patch_sources(2, "lib/Corvanta.exe").empty());
  size_t applied = 0;
  for (const ReleaseMetadata& release : releases) {
    for (const ReleaseFile& file : release.files) {
      for (const FilePatch& patch : file.patches) {
        SCOPED_TRACE(release.version + " " + file.name + " from " + patch.from_sha256);
        const std::string frame = FileBytes(storePath(patch.object.sha256));
        EXPECT_EQ(frame.size(), patch.object.size);
        EXPECT_EQ(Sha256Hex(frame), patch.object.sha256);
        // A patch competes with the smallest other download: the compressed copy where there is
        // one, else the file itself.
        EXPECT_LT(patch.object.size, file.compressed ? file.compressed->size : file.size);
        const std::string old = FileBytes(storePath(patch.from_sha256));
        std::string result;
        ASSERT_TRUE(ApplyPatch(old, frame, &result));
        EXPECT_EQ(Sha256Hex(result), file.sha256);
        // The count keeps these loops from passing with no patches at all: 3 for version 2, and 2
        // + 2 + 1 = 5 for version 3.
        ++applied;
      }
    }
  }
  // Version 2: the engine, the codec and the notes; version 3: two of each but the notes.
  EXPECT_EQ(applied, 3u + 5u);
}

// The run into the other store uses one job, so equal bytes show that neither the number of jobs
// nor the store's place enters the result.
TEST_F(PublishCommandTest, TheSameReleasesPublishedAgainGiveTheSameMetadataBytes) {
  const std::string folders[] = {writeSample(1), writeSample(2), writeSample(3)};
  const std::string other = (temp_.path() / "other-releases").string();
  fs::create_directories(other);
  for (const std::string& folder : folders) {
    // Both stores take the versions in the same order, since the patches of a release depend on
    // those published before it.
    ASSERT_EQ(publish(folder, "player-win", "beta"), 0);
    // Another store, and other threads, in the other run.
    ASSERT_EQ(publish(folder, "player-win", "beta", {"--jobs", "1"}, nullptr, nullptr, other), 0);
  }
  const BranchHistory first = history("player-win", "beta");
  const BranchHistory second = history("player-win", "beta", other);
  ASSERT_EQ(first.releases.size(), 3u);
  EXPECT_EQ(first.releases, second.releases);
  for (const BranchRelease& release : first.releases) {
    const std::string bytes = metadataBytes(release.metadata);
    EXPECT_EQ(bytes, metadataBytes(release.metadata, other));
    EXPECT_EQ(Sha256Hex(bytes), release.metadata);
    ReleaseMetadata parsed;
    std::string error;
    ASSERT_TRUE(ParseReleaseMetadata(bytes, &parsed, &error)) << error;
    EXPECT_EQ(parsed.branch, "beta");
    // The metadata is compact JSON. The check works because no name or value in the sample has
    // whitespace; a file name with a space would break it.
    EXPECT_EQ(bytes.find_first_of(" \n\r\t"), std::string::npos);
  }
  // These sets hold the compressed copies and the patches too, so those must come out the same in
  // both stores.
  EXPECT_EQ(ObjectNames(releasesRoot()), ObjectNames(other));

  // The same release once more is no new release.
  std::string out;
  std::string err;
  // Version and files both match what the branch serves, so the command ends with 0 and leaves the
  // history alone. The same version with other files is an error, tested in
  // ReleasesThatCannotBePublishedAreRefused.
  ASSERT_EQ(publish(folders[2], "player-win", "beta", {}, &out, &err), 0) << err;
  EXPECT_NE(out.find("player-win/beta already serves version 3"), std::string::npos) << out;
  EXPECT_EQ(history("player-win", "beta").releases, first.releases);
}

TEST_F(PublishCommandTest, TheServiceListsAPublishedBranchWithEveryMemberItHadAndTheNewOnes) {
  const std::string v1 = writeSample(1);
  const std::string v2 = writeSample(2);
  ASSERT_EQ(publish(v1, "player-win", "release"), 0);
  ASSERT_EQ(publish(v2, "player-win", "release"), 0);
  // The same release as a plain folder, listed as the service always listed it.
  const SampleRelease sample = MakeSampleRelease(2);
  // The plain product gets the same files and manifest under the releases root but no branch
  // history, so the service lists the folder itself.
  for (const auto& [name, content] : sample.files)
    writeRelease("plain-win/release/" + name, content);
  writeRelease("plain-win/release/release.json", sample.manifest);
  startService();

  const rapidjson::Document published = checkUpdate("player-win", "1", "release");
  const rapidjson::Document plain = checkUpdate("plain-win", "1", "release");
  ASSERT_EQ(published["status"].GetInt(), 1);
  EXPECT_TRUE(published["response"]["update_required"].GetBool());
  EXPECT_FALSE(checkUpdate("player-win", "2", "release")["response"]["update_required"].GetBool());
  const auto& published_files = published["response"]["files"];
  const auto& plain_files = plain["response"]["files"];
  ASSERT_EQ(published_files.Size(), plain_files.Size());
  const ReleaseMetadata release = current("player-win", "release");
  // Both lists are walked with one index, so the order of their entries has to agree as well; the
  // comparison of "filename" below catches a difference.
  for (rapidjson::SizeType i = 0; i < plain_files.Size(); ++i) {
    const rapidjson::Value& old_style = plain_files[i];
    const rapidjson::Value& listed = published_files[i];
    const std::string name = old_style["filename"].GetString();
    SCOPED_TRACE(name);
    // Every member the launcher reads, in the same order, with the same meaning.
    std::vector<std::string> old_members;
    for (const auto& member : old_style.GetObject())
      old_members.push_back(member.name.GetString());
    std::vector<std::string> first_members;
    for (const auto& member : listed.GetObject()) {
      // Takes as many members from the new entry as the plain one has. If the plain entry had
      // eight, the first eight would be compared, and additions such as size and sha256 would have
      // to come after them.
      if (first_members.size() < old_members.size())
        first_members.push_back(member.name.GetString());
    }
    EXPECT_EQ(first_members, old_members);
    for (const char* member : {"filename", "md5", "access_mode"})
      EXPECT_EQ(std::string(listed[member].GetString()), old_style[member].GetString()) << member;
    for (const char* member : {"may_be_modified", "may_be_removed", "should_be_removed"})
      EXPECT_EQ(listed[member].GetBool(), old_style[member].GetBool()) << member;
    EXPECT_TRUE(old_style.HasMember("url"));
    EXPECT_FALSE(old_style.HasMember("size"));
    if (listed["should_be_removed"].GetBool())
      continue;

    const ReleaseFile* file = FindFile(release, name);
    ASSERT_NE(file, nullptr);
    // The address is built from the digest, not from the file name, so it keeps its content when
    // the branch moves on.
    EXPECT_EQ(listed["url"].GetString(),
              url("/files/" + std::string(kStoreFolderName) + "/" + StoreObjectPath(file->sha256)));
    EXPECT_EQ(listed["size"].GetUint64(), file->size);
    EXPECT_EQ(listed["sha256"].GetString(), file->sha256);
    // The file itself, as the list names it, served as an immutable object.
    const HttpAnswer object = FetchWith(listed["url"].GetString(), {});
    EXPECT_EQ(object.status, 200);
    EXPECT_EQ(Sha256Hex(object.body), file->sha256);
    EXPECT_EQ(object.header("etag"), "\"" + file->sha256 + "\"");
    EXPECT_EQ(object.header("cache-control"), "public, max-age=31536000, immutable");
    // Presence must agree both ways: a copy in the metadata that is not listed fails as much as a
    // listed one that the metadata lacks.
    EXPECT_EQ(listed.HasMember("compressed"), bool(file->compressed));
    if (file->compressed) {
      const rapidjson::Value& compressed = listed["compressed"];
      EXPECT_EQ(compressed["size"].GetUint64(), file->compressed->size);
      EXPECT_EQ(compressed["sha256"].GetString(), file->compressed->sha256);
      const HttpAnswer frame = FetchWith(compressed["url"].GetString(), {});
      EXPECT_EQ(Sha256Hex(frame.body), file->compressed->sha256);
    }
    EXPECT_EQ(listed.HasMember("patches"), !file->patches.empty());
    if (!file->patches.empty()) {
      const rapidjson::Value& patches = listed["patches"];
      ASSERT_EQ(patches.Size(), file->patches.size());
      for (rapidjson::SizeType p = 0; p < patches.Size(); ++p) {
        EXPECT_EQ(patches[p]["from_md5"].GetString(), file->patches[p].from_md5);
        EXPECT_EQ(patches[p]["size"].GetUint64(), file->patches[p].object.size);
        const HttpAnswer frame = FetchWith(patches[p]["url"].GetString(), {});
        EXPECT_EQ(Sha256Hex(frame.body), file->patches[p].object.sha256);
        // The old file the launcher holds is known by its MD5 only.
        EXPECT_EQ(Md5sumOf(v1 + "/" + name), file->patches[p].from_md5);
      }
    }
  }
  // Without this the checks in the loop could pass with no patches listed at all. Both calls find
  // the same entry, so the iterators can be compared.
  EXPECT_NE(FindListed(published, "lib/engine.bin")->FindMember("patches"),
            FindListed(published, "lib/engine.bin")->MemberEnd());
}

// A release folder with links is published with exactly the files the service lists for the same
// folder served plain: a link that leads to a file inside by a relative path is a file, and a link
// out of the folder, an absolute one (even to a file inside) and one to a folder are none.
TEST_F(PublishCommandTest, APublishTakesTheFilesTheServiceListsForTheSameFolder) {
  const std::string folder = releasesRoot() + "/plain-win/release";
  writeRelease("plain-win/release/data/a.bin", "a");
  writeRelease("plain-win/release/release.json", R"({"version": "1"})");
  const std::string outside = writeSample(1);
  // A relative target is resolved from the link's own folder, here the release folder, so this one
  // stays inside.
  fs::create_symlink("data/a.bin", folder + "/inside.bin");
  fs::create_symlink(folder + "/data/a.bin", folder + "/absolute.bin");
  fs::create_symlink(outside + "/release.json", folder + "/outside.bin");
  fs::create_symlink("data", folder + "/folder-link");
  ASSERT_EQ(publish(folder, "player-win", "release"), 0);
  startService();

  const auto names = [this](const std::string& product) {
    std::set<std::string> listed;
    const rapidjson::Document answer = checkUpdate(product, "0", "release");
    for (const auto& file : answer["response"]["files"].GetArray())
      listed.insert(file["filename"].GetString());
    return listed;
  };
  // The expected names are written out for one product, as two empty lists would also be equal.
  EXPECT_EQ(names("plain-win"), (std::set<std::string>{"data/a.bin", "inside.bin"}));
  EXPECT_EQ(names("player-win"), names("plain-win"));
}

TEST_F(PublishCommandTest, StoreObjectsAnswerRangesAndOnlyObjectsAreServed) {
  ASSERT_EQ(publish(writeSample(1), "player-win", "release"), 0);
  startService();
  const ReleaseMetadata release = current("player-win", "release");
  const ReleaseFile& file = *FindFile(release, "lib/engine.bin");
  const std::string object_url =
      url("/files/" + std::string(kStoreFolderName) + "/" + StoreObjectPath(file.sha256));
  const std::string bytes = MakeSampleRelease(1).files.at("lib/engine.bin");
  // `first` and `length` name the slice of the file expected as the body; where the range is not
  // honoured that is the whole file, with status 200.
  struct RangeCase {
    std::vector<std::string> fields;
    long status;
    uint64_t first;
    uint64_t length;
  };
  // Range ends are inclusive: 1000-1999 is 1000 bytes. The engine has 3145728 bytes, so 3000000-
  // leaves 145728. If-Range takes the SHA-256 or the MD5; with another tag, or a weak one marked
  // W/, the whole file comes instead, since a client must not join bytes of two different files.
  const RangeCase cases[] = {
      {{}, 200, 0, bytes.size()},
      {{"Range: bytes=1000-1999"}, 206, 1000, 1000},
      {{"Range: bytes=3000000-", "If-Range: \"" + file.sha256 + "\""},
       206,
       3000000,
       bytes.size() - 3000000},
      // Today's launchers continue with the MD5 the file list gave them.
      {{"Range: bytes=5-9", "If-Range: \"" + file.md5 + "\""}, 206, 5, 5},
      {{"Range: bytes=5-9", "If-Range: \"" + std::string(32, '0') + "\""}, 200, 0, bytes.size()},
      {{"Range: bytes=5-9", "If-Range: W/\"" + file.sha256 + "\""}, 200, 0, bytes.size()},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.fields.empty() ? "whole" : c.fields.back());
    const HttpAnswer answer = FetchWith(object_url, c.fields);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body, bytes.substr(c.first, c.length));
    EXPECT_EQ(answer.header("etag"), "\"" + file.sha256 + "\"");
    EXPECT_EQ(answer.header("cache-control"), "public, max-age=31536000, immutable");
  }
  // The range starts past the last byte. The error must not carry the year-long caching of the
  // objects, or a cache could go on answering with it.
  const HttpAnswer past = FetchWith(object_url, {"Range: bytes=9999999-"});
  EXPECT_EQ(past.status, 416);
  EXPECT_EQ(past.header("cache-control"), "");

  // Near misses of an object's path, whose subfolder is the first two digits of its name: a wrong
  // or left-out subfolder, the store's own history and lock, an object that is not there, and the
  // file by product and name, which no plain folder backs here.
  const std::string store = "/files/" + std::string(kStoreFolderName);
  for (const std::string& path :
       {store + "/objects/00/" + file.sha256, store + "/objects/" + file.sha256,
        store + "/branches/player-win/release.json", store + "/lock",
        store + "/objects/" + file.sha256.substr(0, 2) + "/" + std::string(64, 'a'),
        std::string("/files/player-win/release/lib/engine.bin")}) {
    EXPECT_EQ(FetchWith(url(path), {}).status, 404) << path;
  }
  // The store lies in the releases folder next to the products, yet its name must not pass as one.
  EXPECT_EQ(std::string(checkUpdate(kStoreFolderName, "1", "release")["error"].GetString()),
            "unknown product");
}

TEST_F(PublishCommandTest, AListHeldWhileTheBranchMovesOnStaysGoodForTheLastReleasesKept) {
  ASSERT_EQ(publish(writeSample(1), "player-win", "beta"), 0);
  startService();
  const rapidjson::Document held = checkUpdate("player-win", "1", "beta");
  ASSERT_EQ(held["status"].GetInt(), 1);
  ASSERT_EQ(publish(writeSample(2), "player-win", "beta"), 0);
  ASSERT_EQ(publish(writeSample(3), "player-win", "beta"), 0);
  // The service was started before version 3 was published and sees it without a restart.
  EXPECT_FALSE(checkUpdate("player-win", "3", "beta")["response"]["update_required"].GetBool());

  auto served = [&](const rapidjson::Document& list) {
    size_t good = 0;
    for (const rapidjson::Value& file : list["response"]["files"].GetArray()) {
      if (file["should_be_removed"].GetBool())
        continue;
      // An entry that no longer answers with the promised bytes is left out of the count and does
      // not fail the test by itself, so the callers can expect a partial loss.
      const HttpAnswer answer = FetchWith(file["url"].GetString(), {});
      if (answer.status == 200 && Sha256Hex(answer.body) == file["sha256"].GetString())
        ++good;
    }
    return good;
  };
  // The default keeps three earlier releases, so after version 3 the objects of version 1 are
  // still held, seven files in all.
  EXPECT_EQ(served(held), MakeSampleRelease(1).files.size());

  // With one earlier release kept, version 1's own objects go once it is two releases behind;
  // those later versions share stay.
  ASSERT_EQ(publish(writeSample(4), "player-win", "beta", {"--keep", "1"}), 0);
  // --keep counts the releases before the current one: with 1, versions 4 and 3 remain.
  EXPECT_EQ(history("player-win", "beta").releases.size(), 2u);
  // Of the seven files the engine, the codec, the notes and old.dat are gone, as versions 3 and 4
  // hold none of those contents: 7 - 4 = 3.
  const size_t still_good = served(held);
  EXPECT_LT(still_good, MakeSampleRelease(1).files.size());
  // The unchanged player, the settings and the empty file.
  EXPECT_EQ(still_good, 3u);
  const rapidjson::Document now = checkUpdate("player-win", "4", "beta");
  EXPECT_EQ(served(now), MakeSampleRelease(4).files.size());
  const ReleaseMetadata four = current("player-win", "beta");
  // A patch whose source is no longer in the store would have been made from a release that this
  // publish dropped.
  for (const ReleaseFile& file : four.files) {
    for (const FilePatch& patch : file.patches)
      EXPECT_TRUE(fs::exists(storePath(patch.from_sha256))) << file.name;
  }
}

TEST_F(PublishCommandTest, ARefusingBeforeSwitchCommandLeavesTheBranchAndARunAgainRedoesNothing) {
  ASSERT_EQ(publish(writeSample(1), "player-win", "release"), 0);
  const BranchHistory before = history("player-win", "release");
  const std::string v2 = writeSample(2);
  const std::string seen = (temp_.path() / "seen").string();
  std::string out;
  std::string err;
  // The text runs in a shell with the metadata path, product, branch and version as $1 to $4.
  // printf adds no newline, so the file holds just these four joined by bars.
  EXPECT_EQ(publish(v2, "player-win", "release",
                    {"--before-switch",
                     "printf '%s|%s|%s|%s' \"$1\" \"$2\" \"$3\" \"$4\" > '" + seen + "'; exit 7"},
                    &out, &err),
            1);
  EXPECT_NE(err.find("the --before-switch command ended with status 7; player-win/release stays "
                     "on version 1"),
            std::string::npos)
      << err;
  EXPECT_EQ(history("player-win", "release").releases, before.releases);
  // The command was given the new release's metadata, already in the store.
  const std::string given = FileBytes(seen);
  // Splits at the first bar, so the path is left out of the exact comparison. Without a bar the
  // whole text counts as the path and the comparison of the rest fails.
  const std::string metadata_path = given.substr(0, given.find('|'));
  EXPECT_EQ(given.substr(metadata_path.size()), "|player-win|release|2");
  ReleaseMetadata staged;
  std::string error;
  ASSERT_TRUE(ParseReleaseMetadata(FileBytes(metadata_path), &staged, &error)) << error;
  EXPECT_EQ(staged.version, "2");

  startService();
  // The text is copied into a string before the temporary document goes at the end of the
  // statement. Writing sample 1 again gives the folder used above.
  EXPECT_EQ(std::string(FindListed(checkUpdate("player-win", "1", "release"), "lib/engine.bin")
                            ->FindMember("md5")
                            ->value.GetString()),
            Md5sumOf(writeSample(1) + "/lib/engine.bin"));

  // The objects that the refused run stored are found again, so nothing is compressed or stored a
  // second time and the switch is what is left to do.
  ASSERT_EQ(publish(v2, "player-win", "release", {}, &out, &err), 0) << err;
  EXPECT_NE(out.find("0 compressions made"), std::string::npos) << out;
  EXPECT_NE(out.find("0 newly stored"), std::string::npos) << out;
  EXPECT_EQ(history("player-win", "release").releases.front().version, "2");
  EXPECT_EQ(std::string(FindListed(checkUpdate("player-win", "1", "release"), "lib/engine.bin")
                            ->FindMember("md5")
                            ->value.GetString()),
            Md5sumOf(v2 + "/lib/engine.bin"));
}

TEST_F(PublishCommandTest, AKilledOrStoppedPublishLeavesTheBranchAndRunsAgain) {
  ASSERT_EQ(publish(writeSample(1), "player-win", "release"), 0);
  const BranchHistory before = history("player-win", "release");
  const std::string v2 = writeSample(2);
  const std::string ready = (temp_.path() / "ready").string();
  // `ready` is made by the command and `go` by the test: the first says that the publish has
  // reached its command, the second lets that command end.
  const std::string go = (temp_.path() / "go").string();
  {
    // Killed with everything stored, just before the switch.
    PublishProcess process(publishArguments(
        v2, "player-win", "release", {"--before-switch", "touch '" + ready + "'; exec sleep 600"}));
    ASSERT_TRUE(AwaitPath(ready, process)) << process.err();
    process.kill();
  }
  EXPECT_EQ(history("player-win", "release").releases, before.releases);
  // SIGKILL gives the publish no chance to tidy up, so its temporary files stay until a later run.
  EXPECT_FALSE(fs::is_empty(releasesRoot() + "/.store/tmp"));
  // A marker left over would let the next AwaitPath return before the second publish had reached
  // its command.
  fs::remove(ready);
  {
    // SIGTERM while the command runs: the publish ends after it, before the switch.
    PublishProcess process(publishArguments(
        v2, "player-win", "release",
        {"--before-switch",
         "touch '" + ready + "'; while [ ! -e '" + go + "' ]; do sleep 0.01; done"}));
    ASSERT_TRUE(AwaitPath(ready, process)) << process.err();
    // The order matters: the signal is sent while the command still waits for `go`. With `go`
    // written first, the publish could make the switch before the signal arrived.
    process.signal(SIGTERM);
    temp_.write("go", "");
    EXPECT_EQ(process.wait(), 1);
    EXPECT_NE(process.err().find("stopped before the switch"), std::string::npos) << process.err();
  }
  EXPECT_EQ(history("player-win", "release").releases, before.releases);

  std::string out;
  std::string err;
  ASSERT_EQ(publish(v2, "player-win", "release", {}, &out, &err), 0) << err;
  EXPECT_NE(out.find("0 compressions made"), std::string::npos) << out;
  EXPECT_EQ(history("player-win", "release").releases.front().version, "2");
  // What the killed run left is gone with the unused objects.
  EXPECT_TRUE(fs::is_empty(releasesRoot() + "/.store/tmp"));
}

TEST_F(PublishCommandTest, ASecondPublishOfABranchIsRefusedWhileAnotherBranchGoesAhead) {
  const std::string v1 = writeSample(1);
  const std::string ready = (temp_.path() / "ready").string();
  const std::string go = (temp_.path() / "go").string();
  PublishProcess first(publishArguments(
      v1, "player-win", "release",
      {"--before-switch",
       "touch '" + ready + "'; while [ ! -e '" + go + "' ]; do sleep 0.01; done"}));
  // From here the first publish stays in its command, holding the branch, until the test writes
  // `go`; the checks in between depend on that. If an ASSERT ends the test early, the destructor
  // ends the process.
  ASSERT_TRUE(AwaitPath(ready, first)) << first.err();

  std::string out;
  std::string err;
  // Status 3 sets a busy branch apart from the 1 of a publish that failed or was refused for its
  // content.
  EXPECT_EQ(publish(v1, "player-win", "release", {}, &out, &err), 3);
  EXPECT_NE(err.find("another publish of player-win/release is running"), std::string::npos) << err;
  ASSERT_EQ(publish(v1, "player-win", "beta", {}, &out, &err), 0) << err;
  // The objects of the waiting publish belong to no history yet and would look unused, so the
  // clean-up has to be left out.
  EXPECT_NE(out.find("another publish is running: unused objects stay"), std::string::npos) << out;
  EXPECT_TRUE(history("player-win", "release").releases.empty());

  temp_.write("go", "");
  EXPECT_EQ(first.wait(), 0) << first.err();
  EXPECT_EQ(history("player-win", "release").releases.size(), 1u);
  EXPECT_EQ(history("player-win", "beta").releases.size(), 1u);
}

TEST_F(PublishCommandTest, FilesTooLargeForThePatchWindowGetNone) {
  ASSERT_EQ(publish(writeSample(1), "player-win", "release"), 0);
  // 2^20: pairs of files up to 512 KiB.
  ASSERT_EQ(publish(writeSample(2), "player-win", "release", {"--patch-window-log", "20"}), 0);
  const ReleaseMetadata two = current("player-win", "release");
  // The engine, at 3 MiB, is by itself larger than the window of 2^20 bytes, 1 MiB. Two codecs of
  // 200 KiB come to 400 KiB and lie well inside it.
  EXPECT_TRUE(FindFile(two, "lib/engine.bin")->patches.empty());
  EXPECT_EQ(FindFile(two, "lib/codec.so")->patches.size(), 1u);
  EXPECT_EQ(FindFile(two, "assets/notes.txt")->patches.size(), 1u);
}

TEST_F(PublishCommandTest, ReleasesThatCannotBePublishedAreRefused) {
  ASSERT_EQ(publish(writeSample(1), "player-win", "release"), 0);
  ASSERT_EQ(publish(writeSample(2), "player-win", "release"), 0);
  // temp_.write() gives the path of the file; two steps up from unnamed/lib/a.so is the release
  // folder.
  const std::string unnamed =
      temp_.write("unnamed/lib/a.so", "a").parent_path().parent_path().string();
  temp_.write("unnamed/release.json", "{}");
  // Version 1 is still in the history behind version 2 and its files are the same, so it is the
  // return to an earlier version that is refused.
  const std::string other = writeSample(1);
  // The current version's number with different files: launchers already on version 2 would not be
  // told to update.
  temp_.write("changed/release.json", R"({"version": "2"})");
  temp_.write("changed/lib/a.so", "other files");
  struct Case {
    std::string folder;
    std::string message;
  };
  const Case cases[] = {
      {unnamed, "must name the release's \"version\""},
      {(temp_.path() / "missing").string(), "does not exist"},
      {other, "version 1 was published on player-win/release before"},
      {(temp_.path() / "changed").string(),
       "version 2 is already published on player-win/release with other files"},
  };
  for (const Case& c : cases) {
    std::string out;
    std::string err;
    EXPECT_EQ(publish(c.folder, "player-win", "release", {}, &out, &err), 1) << c.folder;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
  EXPECT_EQ(history("player-win", "release").releases.front().version, "2");
}

TEST(PublishArgumentsTest, ReadsTheOptionsAndRefusesWhatCannotWork) {
  PublishConfig config;
  std::string error;
  // Mixes both forms of an option, --product=x and --branch x. The test does not create /r or /f,
  // so parsing must not look for them.
  ASSERT_TRUE(
      ParsePublishArguments({"--releases", "/r", "--product=player-win", "--branch", "beta",
                             "--from", "/f", "--keep", "5", "--level", "3", "--patch-level=22",
                             "--jobs", "2", "--patch-window-log", "27", "--before-switch", "true"},
                            &config, &error))
      << error;
  EXPECT_EQ(config.product, "player-win");
  EXPECT_EQ(config.keep, 5);
  EXPECT_EQ(config.level, 3);
  EXPECT_EQ(config.patch_level, 22);
  EXPECT_EQ(config.patch_window_log, 27);
  EXPECT_EQ(config.jobs, 2);
  EXPECT_EQ(config.before_switch, "true");
  // A fresh config, so that values set above cannot pass for defaults.
  PublishConfig defaults;
  ASSERT_TRUE(ParsePublishArguments(
      {"--releases", "/r", "--product", "p", "--branch", "b", "--from", "/f"}, &defaults, &error));
  EXPECT_EQ(defaults.keep, 3);
  EXPECT_EQ(defaults.level, 19);
  EXPECT_EQ(defaults.patch_level, 19);

  // These arguments are complete and valid, so a refusal below comes from what the case adds.
  const std::vector<std::string> base = {"--releases", "/r", "--product", "p",
                                         "--branch",   "b",  "--from",    "/f"};
  struct Case {
    std::vector<std::string> extra;
    std::string message;
  };
  // zstd levels end at 22, so 23 is the first too high. Product and branch become parts of paths,
  // so the store's own folder name, a slash and .. are refused. Cases that repeat an option of the
  // base show that the later value is checked too, and --jobs stands last so that no value follows
  // it.
  const Case cases[] = {
      {{"--keep", "-1"}, "bad value for --keep"},
      {{"--level", "23"}, "bad value for --level"},
      {{"--patch-level", "0"}, "bad value for --patch-level"},
      {{"--patch-window-log", "40"}, "bad value for --patch-window-log"},
      {{"--product", ".store"}, "bad value for --product"},
      {{"--branch", "a/b"}, "bad value for --branch"},
      {{"--branch", ".."}, "bad value for --branch"},
      {{"--colour", "red"}, "unknown option --colour"},
      {{"--jobs"}, "--jobs needs a value"},
      {{"stray"}, "unexpected argument: stray"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = base;
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    PublishConfig parsed;
    EXPECT_FALSE(ParsePublishArguments(arguments, &parsed, &error)) << c.message;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  PublishConfig missing;
  EXPECT_FALSE(ParsePublishArguments({"--releases", "/r", "--product", "p", "--branch", "b"},
                                     &missing, &error));
  EXPECT_EQ(error, "--from is required");
}

}  // namespace
