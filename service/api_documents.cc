#include "service/api_documents.h"

#include <functional>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

void WriteString(JsonWriter& writer, const std::string& text) {
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

// {"status": 1, "response": {...}}, the members of "response" written by `write_members`.
std::string SuccessDocument(const std::function<void(JsonWriter&)>& write_members) {
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartObject();
  writer.Key("status");
  writer.Int(1);
  writer.Key("response");
  writer.StartObject();
  write_members(writer);
  writer.EndObject();
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

void WriteObjectMembers(JsonWriter& writer, const ListedObject& object) {
  writer.Key("url");
  WriteString(writer, object.url);
  writer.Key("size");
  writer.Uint64(object.size);
  writer.Key("sha256");
  WriteString(writer, object.sha256);
}

// What a published release adds to a file's element, after the members every launcher reads.
void WriteStoreMembers(JsonWriter& writer, const ReleaseFileEntry& file) {
  if (file.size) {
    writer.Key("size");
    writer.Uint64(*file.size);
  }
  if (!file.sha256.empty()) {
    writer.Key("sha256");
    WriteString(writer, file.sha256);
  }
  if (file.compressed) {
    writer.Key("compressed");
    writer.StartObject();
    WriteObjectMembers(writer, *file.compressed);
    writer.EndObject();
  }
  if (!file.patches.empty()) {
    writer.Key("patches");
    writer.StartArray();
    for (const ListedPatch& patch : file.patches) {
      writer.StartObject();
      writer.Key("from_md5");
      WriteString(writer, patch.from_md5);
      WriteObjectMembers(writer, patch.object);
      writer.EndObject();
    }
    writer.EndArray();
  }
}

}  // namespace

std::string ServersListDocument(const std::vector<std::string>& servers) {
  return SuccessDocument([&](JsonWriter& writer) {
    writer.Key("servers");
    writer.StartArray();
    for (const std::string& server : servers)
      WriteString(writer, server);
    writer.EndArray();
  });
}

std::string UpdateListDocument(const ReleaseListing& listing) {
  return SuccessDocument([&](JsonWriter& writer) {
    writer.Key("update_required");
    writer.Bool(listing.update_required);
    writer.Key("files");
    writer.StartArray();
    for (const ReleaseFileEntry& file : listing.files) {
      writer.StartObject();
      writer.Key("filename");
      WriteString(writer, file.filename);
      writer.Key("md5");
      WriteString(writer, file.md5);
      writer.Key("url");
      WriteString(writer, file.url);
      writer.Key("may_be_modified");
      writer.Bool(file.may_be_modified);
      writer.Key("may_be_removed");
      writer.Bool(file.may_be_removed);
      writer.Key("should_be_removed");
      writer.Bool(file.should_be_removed);
      writer.Key("access_mode");
      WriteString(writer, file.access_mode);
      WriteStoreMembers(writer, file);
      writer.EndObject();
    }
    writer.EndArray();
  });
}

std::string ErrorDocument(const std::string& error) {
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartObject();
  writer.Key("status");
  writer.Int(0);
  writer.Key("error");
  WriteString(writer, error);
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}
