#ifndef RELEASE_RELEASE_METADATA_H_
#define RELEASE_RELEASE_METADATA_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What one published release holds: every file with its digests, size, flags and access mode, the
// zstd-compressed copy of the file where there is one, and the patches that turn a file of an
// earlier release into it. The publisher writes it once, in canonical form, as a store object of
// its own; the service lists the release from it, and a launcher may check it byte for byte.
//
// The canonical form is compact JSON (no insignificant whitespace), members in the order below,
// files and removed names sorted by their bytes, patches sorted by the SHA-256 of the file they
// apply to, numbers in decimal, strings as RapidJSON writes them (UTF-8 kept, only '"', '\\' and
// control characters escaped):
//
//   {"format":1,"product":"player-win","branch":"beta","version":"1.4.0",
//    "files":[{"name":"lib/a.so","size":1000,"sha256":"<64 hex>","md5":"<32 hex>",
//              "access_mode":"","may_be_modified":false,"may_be_removed":false,
//              "compressed":{"size":400,"sha256":"<64 hex>"},
//              "patches":[{"from_sha256":"<64 hex>","from_md5":"<32 hex>","size":90,
//                          "sha256":"<64 hex>"}]}],
//    "removed":[{"name":"lib/old.so","may_be_modified":false,"may_be_removed":false}]}
//
// "compressed" is left out when the file has no compressed copy, "patches" when it has none.
// Every digest is lower-case hex. The store object of a file, of a compressed copy and of a patch
// is named by its SHA-256 (store_layout.h); the MD5 is what the file list announces and what a
// launcher compares its installed files with. A compressed copy is one zstd frame of the file; a
// patch is one zstd frame of the file compressed with the earlier file as its prefix (zstd's
// patch-from mode): it is decoded with that earlier file referenced as the prefix
// (ZSTD_DCtx_refPrefix) and a window limit (ZSTD_d_windowLogMax) at least the frame's window.

// A store object derived from a file: its length and its digest, which is also its name.
struct StoredObject {
  uint64_t size = 0;
  std::string sha256;

  bool operator==(const StoredObject&) const = default;
};

// A patch from the file of an earlier release, named by that file's digests.
struct FilePatch {
  std::string from_sha256;
  std::string from_md5;
  StoredObject object;

  bool operator==(const FilePatch&) const = default;
};

struct ReleaseFile {
  // Relative to the install folder, "/" between parts (IsPlainRelativeName).
  std::string name;
  uint64_t size = 0;
  std::string sha256;
  std::string md5;
  // As release.json gave it ("0755"), empty when it gave none.
  std::string access_mode;
  bool may_be_modified = false;
  bool may_be_removed = false;
  std::optional<StoredObject> compressed;
  std::vector<FilePatch> patches;

  bool operator==(const ReleaseFile&) const = default;
};

// A name the release wants removed from the install folder.
struct RemovedFile {
  std::string name;
  bool may_be_modified = false;
  bool may_be_removed = false;

  bool operator==(const RemovedFile&) const = default;
};

struct ReleaseMetadata {
  static constexpr int kFormat = 1;

  std::string product;
  std::string branch;
  std::string version;
  std::vector<ReleaseFile> files;
  std::vector<RemovedFile> removed;

  bool operator==(const ReleaseMetadata&) const = default;
};

// The canonical bytes of `metadata`. The files, the removed names and each file's patches may come
// in any order; they are written sorted. False, with the reason in `error`, when a name is not a
// plain relative name or not valid UTF-8, a name is given twice (among the files and the removed
// names together) or a file has two patches from the same file, a digest is not lower-case hex of
// its length, or the product, branch or version is empty. Any thread.
bool WriteReleaseMetadata(const ReleaseMetadata& metadata, std::string* bytes, std::string* error);

// Reads metadata that WriteReleaseMetadata wrote. Only the canonical form is accepted: bytes that
// parse but differ from what WriteReleaseMetadata gives for their content (whitespace, another
// member order, unsorted files, an unknown or missing member, another format number) are refused,
// so that one release has exactly one form to sign and check. False, with the reason in `error`.
// Any thread.
bool ParseReleaseMetadata(std::string_view bytes, ReleaseMetadata* metadata, std::string* error);

#endif  // RELEASE_RELEASE_METADATA_H_
