/*
 * Turns a branch's history into JSON text and back, and builds the relative path of its file;
 * reading and writing the file are left to the caller. The parser checks a member's presence and
 * type before taking its value and stops at the first fault. The writer leaves out values that
 * mean "never signed", and the parser fills in the same defaults, so both directions must change
 * together.
 */
#include "service/branch_history.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "release/store_layout.h"

std::string BranchHistoryPath(std::string_view product, std::string_view branch) {
  std::string path = kStoreFolderName;
  path += "/branches/";
  path.append(product);
  path += '/';
  path.append(branch);
  path += ".json";
  return path;
}

bool ParseBranchHistory(std::string_view text, BranchHistory* history, std::string* error) {
  // After a false return the list may hold the releases read before the bad one, and `sequence`
  // still has its old value, so use the history only after true.
  history->releases.clear();
  rapidjson::Document document;
  document.Parse(text.data(), text.size());
  // FindMember may be called only on an object, so a text such as "[]" has to be turned away
  // first.
  if (document.HasParseError() || !document.IsObject()) {
    *error = "not a JSON object";
    return false;
  }
  const auto releases = document.FindMember("releases");
  if (releases == document.MemberEnd() || !releases->value.IsArray() || releases->value.Empty()) {
    *error = "\"releases\" must be an array of at least one release";
    return false;
  }
  for (const auto& item : releases->value.GetArray()) {
    if (!item.IsObject() || !item.HasMember("version") || !item["version"].IsString() ||
        !item.HasMember("metadata") || !item["metadata"].IsString()) {
      *error = "a release needs a \"version\" and a \"metadata\" text";
      return false;
    }
    // The signed digest starts empty and stays so when the item has no "signed" member.
    BranchRelease release{item["version"].GetString(), item["metadata"].GetString(), ""};
    if (!IsSha256Hex(release.metadata)) {
      *error = "a metadata digest is not SHA-256 hex: " + release.metadata;
      return false;
    }
    if (item.HasMember("signed")) {
      if (!item["signed"].IsString() || !IsSha256Hex(item["signed"].GetString())) {
        *error = "a signed metadata digest is not SHA-256 hex";
        return false;
      }
      release.signed_metadata = item["signed"].GetString();
    }
    history->releases.push_back(std::move(release));
  }
  // A missing member gives 0, even in a reused history. IsUint64 refuses -1 and 1.5.
  history->sequence = 0;
  if (document.HasMember("sequence")) {
    if (!document["sequence"].IsUint64()) {
      *error = "\"sequence\" must be a whole number";
      return false;
    }
    history->sequence = document["sequence"].GetUint64();
  }
  return true;
}

std::string WriteBranchHistory(const BranchHistory& history) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("releases");
  writer.StartArray();
  for (const BranchRelease& release : history.releases) {
    writer.StartObject();
    writer.Key("version");
    writer.String(release.version.data(), static_cast<rapidjson::SizeType>(release.version.size()));
    writer.Key("metadata");
    writer.String(release.metadata.data(),
                  static_cast<rapidjson::SizeType>(release.metadata.size()));
    // Left out rather than written as "", because the parser checks any "signed" text as a digest.
    if (!release.signed_metadata.empty()) {
      writer.Key("signed");
      writer.String(release.signed_metadata.data(),
                    static_cast<rapidjson::SizeType>(release.signed_metadata.size()));
    }
    writer.EndObject();
  }
  writer.EndArray();
  if (history.sequence > 0) {
    writer.Key("sequence");
    writer.Uint64(history.sequence);
  }
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}
