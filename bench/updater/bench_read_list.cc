// Reads a saved file list answer the way the launcher reads the service's, for its time and (under
// /usr/bin/time -v) its peak memory:
//   bench_read_list stream LIST      the launcher's reader: the text in pieces of 16 KiB, as
//                                    libcurl hands a body over, packed file by file
//   bench_read_list document LIST    the whole text in memory, parsed into one RapidJSON document,
//                                    a record per file, then packed: the way the launcher read the
//                                    list before it was streamed
// Prints the files read and the seconds taken; exits 1 when the list is not usable.
#include <rapidjson/document.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "net/file_list_reader.h"
#include "net/json_lookup.h"
#include "net/relative_file_name.h"
#include "updater/state/packed_file_list.h"

namespace {

using updater::states::PackedFileList;
using updater::states::UpdateFileRecord;

size_t Stream(std::ifstream& in) {
  FileListReader reader;
  reader.begin(0);
  std::vector<char> piece(16 << 10);
  while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
    if (!reader.write(reinterpret_cast<const uint8_t*>(piece.data()),
                      static_cast<size_t>(in.gcount())))
      break;
  }
  reader.finish();
  if (!reader.parsed() || !reader.hasFiles() || !reader.filesUsable())
    return 0;
  return reader.takeFiles()->size();
}

size_t Document(std::ifstream& in) {
  std::vector<UpdateFileRecord> records;
  {
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    const rapidjson::Value* response =
        document.HasParseError() ? nullptr : FindJsonMember(document, "response");
    const rapidjson::Value* files = response ? FindJsonMember(*response, "files") : nullptr;
    if (!files || !files->IsArray())
      return 0;
    std::set<std::string> named;
    records.reserve(files->Size());
    for (const rapidjson::Value& file : files->GetArray()) {
      UpdateFileRecord record;
      getJsonBool(file, "may_be_modified", record.mayBeModified);
      getJsonBool(file, "may_be_removed", record.mayBeRemoved);
      getJsonBool(file, "should_be_removed", record.shouldBeRemoved);
      getJsonString(file, "url", record.url);
      getJsonString(file, "filename", record.filename);
      getJsonString(file, "md5", record.md5);
      getJsonString(file, "access_mode", record.accessMode);
      if (!named.insert(FileKey(record.filename)).second)
        return 0;
      records.push_back(std::move(record));
    }
  }
  // The records stayed beside the packed list while the state took them.
  const auto packed = std::make_shared<const PackedFileList>(records);
  return packed->size();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[1] : "";
  if (mode != "stream" && mode != "document") {
    std::cerr << "usage: bench_read_list stream|document LIST\n";
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::cerr << "bench_read_list: cannot read " << argv[2] << "\n";
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const size_t files = mode == "stream" ? Stream(in) : Document(in);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::cout << files << " files in " << took.count() << " s\n";
  return files > 0 ? 0 : 1;
}
