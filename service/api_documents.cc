#include "service/api_documents.h"

#include <cstddef>
#include <cstdint>
#include <functional>

#include <rapidjson/writer.h>

namespace {

// A RapidJSON output stream that only counts what it is given.
struct CountingOutput {
  using Ch = char;
  void Put(char) { ++size; }
  void Flush() {}
  size_t size = 0;
};

// A RapidJSON output stream that appends to a string.
struct StringOutput {
  using Ch = char;
  void Put(char c) { text->push_back(c); }
  void Flush() {}
  std::string* text;
};

// Writes a document to either stream: once to learn its length, once into a string of exactly
// that length. A list of a million files is hundreds of MB, and a growing buffer copied into the
// string at the end would need more than twice that.
class JsonWriter {
 public:
  template <typename Write>
  static std::string Document(const Write& write) {
    CountingOutput counting;
    {
      rapidjson::Writer<CountingOutput> writer(counting);
      JsonWriter json(&writer);
      write(json);
    }
    std::string text;
    text.reserve(counting.size);
    StringOutput output{&text};
    rapidjson::Writer<StringOutput> writer(output);
    JsonWriter json(&writer);
    write(json);
    return text;
  }

  void StartObject() {
    call([](auto& w) { w.StartObject(); });
  }
  void EndObject() {
    call([](auto& w) { w.EndObject(); });
  }
  void StartArray() {
    call([](auto& w) { w.StartArray(); });
  }
  void EndArray() {
    call([](auto& w) { w.EndArray(); });
  }
  void Key(const char* key) {
    call([&](auto& w) { w.Key(key); });
  }
  void Int(int value) {
    call([&](auto& w) { w.Int(value); });
  }
  void Uint64(uint64_t value) {
    call([&](auto& w) { w.Uint64(value); });
  }
  void Bool(bool value) {
    call([&](auto& w) { w.Bool(value); });
  }
  void String(const char* text, rapidjson::SizeType length) {
    call([&](auto& w) { w.String(text, length); });
  }

 private:
  explicit JsonWriter(rapidjson::Writer<CountingOutput>* counting) : counting_(counting) {}
  explicit JsonWriter(rapidjson::Writer<StringOutput>* writing) : writing_(writing) {}

  template <typename Call>
  void call(const Call& c) {
    if (counting_)
      c(*counting_);
    else
      c(*writing_);
  }

  rapidjson::Writer<CountingOutput>* counting_ = nullptr;
  rapidjson::Writer<StringOutput>* writing_ = nullptr;
};

// The explicit length keeps text that follows an embedded NUL, which a call with only a pointer
// would cut off.
void WriteString(JsonWriter& writer, const std::string& text) {
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

// {"status": 1, "response": {...}}, the members of "response" written by `write_members`.
std::string SuccessDocument(const std::function<void(JsonWriter&)>& write_members) {
  return JsonWriter::Document([&](JsonWriter& writer) {
    writer.StartObject();
    writer.Key("status");
    writer.Int(1);
    writer.Key("response");
    writer.StartObject();
    write_members(writer);
    writer.EndObject();
    writer.EndObject();
  });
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
  // Capturing by reference is enough, because the callback runs before SuccessDocument returns.
  return SuccessDocument([&](JsonWriter& writer) {
    writer.Key("servers");
    // The array is written even for an empty list, giving "servers": [] instead of a missing
    // member.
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
    if (!listing.signed_metadata_url.empty()) {
      writer.Key("signed_metadata");
      WriteString(writer, listing.signed_metadata_url);
    }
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
  return JsonWriter::Document([&](JsonWriter& writer) {
    writer.StartObject();
    writer.Key("status");
    writer.Int(0);
    writer.Key("error");
    WriteString(writer, error);
    writer.EndObject();
  });
}
