/*
 * Turns release metadata into one canonical JSON text and reads that text back, refusing other
 * forms. Writing copies the metadata, sorts and checks the copy in Canonicalize, and serializes it
 * with MetadataWriter. Reading parses the JSON, fills a ReleaseMetadata through the Read helpers,
 * then runs the whole writing path on the result and compares the bytes. The readers can therefore
 * stay lenient about extra members and order. A new member has to be added to both the writer and
 * the readers, or written metadata may no longer parse.
 */
#include "release/release_metadata.h"

#include <algorithm>
#include <set>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "release/file_name.h"
#include "release/store_layout.h"

namespace {

// Refuses a string that is not valid UTF-8 instead of writing its bytes as they are, so that the
// canonical bytes are always JSON a strict reader accepts.
using CanonicalWriter = rapidjson::Writer<rapidjson::StringBuffer,
                                          rapidjson::UTF8<>,
                                          rapidjson::UTF8<>,
                                          rapidjson::CrtAllocator,
                                          rapidjson::kWriteValidateEncodingFlag>;

// Serializes metadata that Canonicalize has already sorted; it writes lists in the order it finds
// them. One object writes one text, since buffer_ is not cleared between calls.
class MetadataWriter {
 public:
  bool write(const ReleaseMetadata& metadata, std::string* error) {
    writer_.StartObject();
    key("format");
    writer_.Int(ReleaseMetadata::kFormat);
    text("product", metadata.product);
    text("branch", metadata.branch);
    text("version", metadata.version);
    key("files");
    writer_.StartArray();
    for (const ReleaseFile& file : metadata.files)
      writeFile(file);
    writer_.EndArray();
    key("removed");
    writer_.StartArray();
    for (const RemovedFile& file : metadata.removed) {
      writer_.StartObject();
      text("name", file.name);
      flag("may_be_modified", file.may_be_modified);
      flag("may_be_removed", file.may_be_removed);
      writer_.EndObject();
    }
    writer_.EndArray();
    writer_.EndObject();
    // A string refused along the way only cleared valid_, so the buffer may hold a broken text by
    // now and the caller must not take bytes().
    if (!valid_) {
      *error = "a name or text is not valid UTF-8";
      return false;
    }
    return true;
  }

  std::string bytes() const { return std::string(buffer_.GetString(), buffer_.GetSize()); }

 private:
  void writeFile(const ReleaseFile& file) {
    writer_.StartObject();
    text("name", file.name);
    number("size", file.size);
    text("sha256", file.sha256);
    text("md5", file.md5);
    text("access_mode", file.access_mode);
    flag("may_be_modified", file.may_be_modified);
    flag("may_be_removed", file.may_be_removed);
    // Left out rather than written as null: the reader takes a "compressed" member of null for an
    // error.
    if (file.compressed) {
      key("compressed");
      writer_.StartObject();
      number("size", file.compressed->size);
      text("sha256", file.compressed->sha256);
      writer_.EndObject();
    }
    // An empty list writes no member, so input with "patches":[] reads well but fails the byte
    // comparison.
    if (!file.patches.empty()) {
      key("patches");
      writer_.StartArray();
      for (const FilePatch& patch : file.patches) {
        writer_.StartObject();
        text("from_sha256", patch.from_sha256);
        text("from_md5", patch.from_md5);
        number("size", patch.object.size);
        text("sha256", patch.object.sha256);
        writer_.EndObject();
      }
      writer_.EndArray();
    }
    writer_.EndObject();
  }

  void key(const char* name) { writer_.Key(name); }
  void text(const char* name, const std::string& value) {
    key(name);
    // The length is passed because a string may hold a NUL, which the JSON then carries as an
    // escape.
    if (!writer_.String(value.data(), static_cast<rapidjson::SizeType>(value.size())))
      valid_ = false;
  }
  void number(const char* name, uint64_t value) {
    key(name);
    writer_.Uint64(value);
  }
  void flag(const char* name, bool value) {
    key(name);
    writer_.Bool(value);
  }

  // Declared before writer_, which is constructed with a reference to it.
  rapidjson::StringBuffer buffer_;
  CanonicalWriter writer_{buffer_};
  bool valid_ = true;
};

bool CheckFile(const ReleaseFile& file, std::string* error) {
  const std::string where = "file " + file.name + ": ";
  if (!IsSha256Hex(file.sha256) || !IsMd5Hex(file.md5)) {
    *error = where + "a digest is not lower-case hex of its length";
    return false;
  }
  if (file.compressed && !IsSha256Hex(file.compressed->sha256)) {
    *error = where + "the compressed copy's digest is not lower-case hex of its length";
    return false;
  }
  for (size_t i = 0; i < file.patches.size(); ++i) {
    const FilePatch& patch = file.patches[i];
    if (!IsSha256Hex(patch.from_sha256) || !IsMd5Hex(patch.from_md5) ||
        !IsSha256Hex(patch.object.sha256)) {
      *error = where + "a patch's digest is not lower-case hex of its length";
      return false;
    }
    // Sorting has put equal from_sha256 values side by side, so comparing neighbours finds a
    // duplicate: bb, aa, aa becomes aa, aa, bb and is refused at i = 1.
    if (i > 0 && patch.from_sha256 == file.patches[i - 1].from_sha256) {
      *error = where + "two patches from the same file";
      return false;
    }
  }
  return true;
}

// Sorts a copy into canonical order and checks what the bytes cannot show by themselves.
bool Canonicalize(ReleaseMetadata* metadata, std::string* error) {
  if (metadata->product.empty() || metadata->branch.empty() || metadata->version.empty()) {
    *error = "the product, the branch and the version must not be empty";
    return false;
  }
  auto by_name = [](const auto& a, const auto& b) { return a.name < b.name; };
  std::sort(metadata->files.begin(), metadata->files.end(), by_name);
  std::sort(metadata->removed.begin(), metadata->removed.end(), by_name);
  // Holds views into the strings of metadata, so neither list may be reordered or changed while it
  // is in use; both sorts by name come before it.
  std::set<std::string_view> names;
  for (ReleaseFile& file : metadata->files) {
    std::sort(file.patches.begin(), file.patches.end(),
              [](const FilePatch& a, const FilePatch& b) { return a.from_sha256 < b.from_sha256; });
    if (!CheckFile(file, error))
      return false;
  }
  auto check_name = [&](const std::string& name) {
    if (!IsPlainRelativeName(name)) {
      *error = "not a plain relative file name: " + name;
      return false;
    }
    // One set serves both lists, so a name that is in files and also in removed is refused as
    // well.
    if (!names.insert(name).second) {
      *error = "the name is given twice: " + name;
      return false;
    }
    return true;
  };
  for (const ReleaseFile& file : metadata->files) {
    if (!check_name(file.name))
      return false;
  }
  for (const RemovedFile& file : metadata->removed) {
    if (!check_name(file.name))
      return false;
  }
  return true;
}

// Readers of one member of an object; each is false when the member is missing or of another
// type. Members the canonical form does not have are caught by the comparison of the bytes.
bool ReadText(const rapidjson::Value& object, const char* key, std::string* out) {
  const auto member = object.FindMember(key);
  if (member == object.MemberEnd() || !member->value.IsString())
    return false;
  out->assign(member->value.GetString(), member->value.GetStringLength());
  return true;
}

// IsUint64 holds for whole numbers from 0 to 2^64 - 1: 5 is taken, while -1 and 5.0 are refused.
bool ReadNumber(const rapidjson::Value& object, const char* key, uint64_t* out) {
  const auto member = object.FindMember(key);
  if (member == object.MemberEnd() || !member->value.IsUint64())
    return false;
  *out = member->value.GetUint64();
  return true;
}

bool ReadFlag(const rapidjson::Value& object, const char* key, bool* out) {
  const auto member = object.FindMember(key);
  if (member == object.MemberEnd() || !member->value.IsBool())
    return false;
  *out = member->value.GetBool();
  return true;
}

// With optional true, a missing member gives true and a null *array, which the caller has to test;
// a member that is not an array gives false either way.
bool ReadArray(const rapidjson::Value& object,
               const char* key,
               const rapidjson::Value** array,
               bool optional) {
  const auto member = object.FindMember(key);
  if (member == object.MemberEnd()) {
    *array = nullptr;
    return optional;
  }
  if (!member->value.IsArray())
    return false;
  *array = &member->value;
  return true;
}

bool ReadStoredObject(const rapidjson::Value& value, StoredObject* object) {
  return value.IsObject() && ReadNumber(value, "size", &object->size) &&
         ReadText(value, "sha256", &object->sha256);
}

bool ReadFileEntry(const rapidjson::Value& value, ReleaseFile* file) {
  if (!value.IsObject() || !ReadText(value, "name", &file->name) ||
      !ReadNumber(value, "size", &file->size) || !ReadText(value, "sha256", &file->sha256) ||
      !ReadText(value, "md5", &file->md5) || !ReadText(value, "access_mode", &file->access_mode) ||
      !ReadFlag(value, "may_be_modified", &file->may_be_modified) ||
      !ReadFlag(value, "may_be_removed", &file->may_be_removed)) {
    return false;
  }
  const auto compressed = value.FindMember("compressed");
  if (compressed != value.MemberEnd()) {
    file->compressed.emplace();
    if (!ReadStoredObject(compressed->value, &*file->compressed))
      return false;
  }
  const rapidjson::Value* patches = nullptr;
  if (!ReadArray(value, "patches", &patches, true))
    return false;
  if (patches) {
    for (const rapidjson::Value& item : patches->GetArray()) {
      FilePatch patch;
      // The size and digest of a patch are members of the item itself, not of a nested object, so
      // ReadStoredObject gets the same item.
      if (!item.IsObject() || !ReadText(item, "from_sha256", &patch.from_sha256) ||
          !ReadText(item, "from_md5", &patch.from_md5) || !ReadStoredObject(item, &patch.object)) {
        return false;
      }
      file->patches.push_back(std::move(patch));
    }
  }
  return true;
}

// Needs root to be an object, which the caller tests first: FindMember may not be called on
// another type.
bool ReadDocument(const rapidjson::Value& root, ReleaseMetadata* metadata) {
  // The format comes first, so that a text of another format is refused before its other members
  // are read.
  const auto format = root.FindMember("format");
  if (format == root.MemberEnd() || !format->value.IsInt() ||
      format->value.GetInt() != ReleaseMetadata::kFormat) {
    return false;
  }
  const rapidjson::Value* files = nullptr;
  const rapidjson::Value* removed = nullptr;
  if (!ReadText(root, "product", &metadata->product) ||
      !ReadText(root, "branch", &metadata->branch) ||
      !ReadText(root, "version", &metadata->version) || !ReadArray(root, "files", &files, false) ||
      !ReadArray(root, "removed", &removed, false)) {
    return false;
  }
  // ReadArray was called with optional false, so files and removed are not null here.
  for (const rapidjson::Value& item : files->GetArray()) {
    ReleaseFile file;
    if (!ReadFileEntry(item, &file))
      return false;
    metadata->files.push_back(std::move(file));
  }
  for (const rapidjson::Value& item : removed->GetArray()) {
    RemovedFile file;
    if (!item.IsObject() || !ReadText(item, "name", &file.name) ||
        !ReadFlag(item, "may_be_modified", &file.may_be_modified) ||
        !ReadFlag(item, "may_be_removed", &file.may_be_removed)) {
      return false;
    }
    metadata->removed.push_back(std::move(file));
  }
  return true;
}

}  // namespace

bool WriteReleaseMetadata(const ReleaseMetadata& metadata, std::string* bytes, std::string* error) {
  // The caller's metadata is const and may be in another order, so sorting is done on a copy.
  ReleaseMetadata sorted = metadata;
  if (!Canonicalize(&sorted, error))
    return false;
  MetadataWriter writer;
  if (!writer.write(sorted, error))
    return false;
  *bytes = writer.bytes();
  return true;
}

// On false, metadata is left empty: it is reset before parsing and filled only by the last step.
bool ParseReleaseMetadata(std::string_view bytes, ReleaseMetadata* metadata, std::string* error) {
  *metadata = ReleaseMetadata();
  rapidjson::Document document;
  document.Parse<rapidjson::kParseValidateEncodingFlag>(bytes.data(), bytes.size());
  if (document.HasParseError()) {
    *error = std::string("not valid JSON: ") +
             rapidjson::GetParseError_En(document.GetParseError()) + " at offset " +
             std::to_string(document.GetErrorOffset());
    return false;
  }
  ReleaseMetadata read;
  if (!document.IsObject() || !ReadDocument(document, &read)) {
    *error = "not release metadata of format " + std::to_string(ReleaseMetadata::kFormat) +
             ": a member is missing or of another type";
    return false;
  }
  std::string canonical;
  // Writing what was read repeats the checks of Canonicalize, so digest forms, names and
  // duplicates are verified on reading too.
  if (!WriteReleaseMetadata(read, &canonical, error))
    return false;
  // For example, a space after a colon or a repeated member is lost in reading, so the rewritten
  // bytes come out shorter and differ.
  if (canonical != bytes) {
    *error = "not in canonical form";
    return false;
  }
  *metadata = std::move(read);
  return true;
}
