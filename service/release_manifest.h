#ifndef SERVICE_RELEASE_MANIFEST_H_
#define SERVICE_RELEASE_MANIFEST_H_

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "release/file_name.h"

// What a release says about its files beyond their bytes, read from the "release.json" beside
// them:
//   {
//     "version": "1.4.0",
//     "should_be_removed": ["lib/old_codec.so"],
//     "may_be_modified": ["settings.ini"],
//     "may_be_removed": ["logs/last.log"],
//     "access_modes": {"lib/Corvanta.exe": "0755"}
//   }
// Every key is optional; names are relative to the release folder, with "/" between parts.
struct ReleaseManifest {
  static constexpr const char* kFileName = "release.json";

  std::optional<std::string> version;
  std::set<std::string> should_be_removed;
  std::set<std::string> may_be_modified;
  std::set<std::string> may_be_removed;
  std::map<std::string, std::string> access_modes;
};

// Parses the text of a release.json. False, with the reason in `error`, when it is not valid JSON,
// a member has the wrong type, or a file name is not a plain relative name (IsPlainRelativeName).
bool ParseReleaseManifest(std::string_view text, ReleaseManifest* manifest, std::string* error);

// Reads the release.json of the release folder `folder`; a folder without one has an empty
// manifest. False, with the reason for the operator in `error`, when it is not a regular file of at
// most 16 MiB, cannot be read or does not parse.
bool LoadReleaseManifest(const std::string& folder, ReleaseManifest* manifest, std::string* error);

#endif  // SERVICE_RELEASE_MANIFEST_H_
