/*
 * Turns the text of a release.json into a ReleaseManifest and refuses it at the first member that
 * does not fit. LoadReleaseManifest checks the file's type and size, reads it whole and hands the
 * text to ParseReleaseManifest, which calls ReadNameList for each of the three name lists. The
 * parser's reason travels back up, and the loader puts the file's path before it.
 */
#include "service/release_manifest.h"

#include <fstream>
#include <sstream>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <sys/stat.h>

namespace {

constexpr uint64_t kMaxManifestBytes = 16 << 20;

// A missing key is no error and leaves `names` as it was. A name given twice is kept once, and
// names read before a bad one stay in the set although the result is false.
bool ReadNameList(const rapidjson::Value& root,
                  const char* key,
                  std::set<std::string>* names,
                  std::string* error) {
  const auto member = root.FindMember(key);
  if (member == root.MemberEnd())
    return true;
  if (!member->value.IsArray()) {
    *error = std::string("\"") + key + "\" must be an array of file names";
    return false;
  }
  for (const auto& item : member->value.GetArray()) {
    if (!item.IsString()) {
      *error = std::string("\"") + key + "\" must be an array of file names";
      return false;
    }
    // The length is passed because a JSON string may hold a NUL character; built from the pointer
    // alone, the name would be cut there and IsPlainRelativeName would check only its beginning.
    std::string name(item.GetString(), item.GetStringLength());
    if (!IsPlainRelativeName(name)) {
      *error = std::string("\"") + key + "\" holds an unusable file name: " + name;
      return false;
    }
    names->insert(std::move(name));
  }
  return true;
}

}  // namespace

// Starts from an empty manifest, so nothing of an earlier parse remains. After false the manifest
// may be partly filled and must not be used.
bool ParseReleaseManifest(std::string_view text, ReleaseManifest* manifest, std::string* error) {
  *manifest = ReleaseManifest();
  rapidjson::Document document;
  document.Parse(text.data(), text.size());
  if (document.HasParseError()) {
    *error = std::string("not valid JSON: ") +
             rapidjson::GetParseError_En(document.GetParseError()) + " at offset " +
             std::to_string(document.GetErrorOffset());
    return false;
  }
  if (!document.IsObject()) {
    *error = "the root must be an object";
    return false;
  }
  const auto version = document.FindMember("version");
  if (version != document.MemberEnd()) {
    if (!version->value.IsString()) {
      *error = "\"version\" must be a string";
      return false;
    }
    manifest->version.emplace(version->value.GetString(), version->value.GetStringLength());
  }
  // The || stops at the first list that fails, so `error` keeps that list's reason.
  if (!ReadNameList(document, "should_be_removed", &manifest->should_be_removed, error) ||
      !ReadNameList(document, "may_be_modified", &manifest->may_be_modified, error) ||
      !ReadNameList(document, "may_be_removed", &manifest->may_be_removed, error)) {
    return false;
  }
  const auto modes = document.FindMember("access_modes");
  if (modes != document.MemberEnd()) {
    if (!modes->value.IsObject()) {
      *error = "\"access_modes\" must be an object of file name to mode";
      return false;
    }
    for (const auto& entry : modes->value.GetObject()) {
      std::string name(entry.name.GetString(), entry.name.GetStringLength());
      if (!IsPlainRelativeName(name) || !entry.value.IsString()) {
        *error = "\"access_modes\" holds an unusable entry: " + name;
        return false;
      }
      // If the object names a file twice, the later mode wins. The mode is kept as text; only its
      // being a string is checked here.
      manifest->access_modes[name] =
          std::string(entry.value.GetString(), entry.value.GetStringLength());
    }
  }
  return true;
}

bool LoadReleaseManifest(const std::string& folder, ReleaseManifest* manifest, std::string* error) {
  const std::string path = folder + "/" + ReleaseManifest::kFileName;
  struct stat st {};
  // lstat does not follow links, so a release.json that is itself a link is refused below as not a
  // regular file.
  if (::lstat(path.c_str(), &st) != 0) {
    *manifest = ReleaseManifest();
    return true;
  }
  if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kMaxManifestBytes) {
    *error = path + ": not a regular file of at most 16 MiB";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) {
    *error = path + ": cannot be read";
    return false;
  }
  std::string reason;
  if (!ParseReleaseManifest(text.str(), manifest, &reason)) {
    *error = path + ": " + reason;
    return false;
  }
  return true;
}
