#include "service/request_router.h"

#include <functional>

#include "release/store_layout.h"
#include "service/api_documents.h"
#include "service/byte_range.h"
#include "service/gzip_encoding.h"
#include "service/service_log.h"
#include "service/url_codec.h"

namespace http = boost::beast::http;

namespace {

constexpr std::string_view kServersListPath = "/api/v1/update_servers_list.json";
constexpr std::string_view kCheckUpdatePath = "/updater/check_update.json";
constexpr std::string_view kFilesPrefix = "/files/";
constexpr const char kJson[] = "application/json";
constexpr const char kText[] = "text/plain; charset=utf-8";
constexpr const char kImmutable[] = "public, max-age=31536000, immutable";

ServiceReply TextReply(http::status status, std::string body) {
  ServiceReply reply;
  reply.status = status;
  reply.content_type = kText;
  reply.body = std::move(body);
  return reply;
}

ServiceReply JsonReply(http::status status, std::string body) {
  ServiceReply reply;
  reply.status = status;
  reply.content_type = kJson;
  reply.body = std::move(body);
  return reply;
}

ServiceReply BadRequest() {
  return TextReply(http::status::bad_request, "bad request\n");
}

ServiceReply NotFound() {
  return TextReply(http::status::not_found, "not found\n");
}

std::string_view FieldText(boost::beast::string_view value) {
  return std::string_view(value.data(), value.size());
}

// The part of a file of `size` bytes to answer with. The Range field counts only when the request
// has it once, and then only while an If-Range, if any, names this very content: `validates` is
// asked about its value. Another tag, a weak one or a date never does (the service offers no date
// validator: a file can be replaced twice within its modification time's resolution), so a client
// continuing a file never gets bytes of another version. A repeated If-Range cannot be trusted
// either.
ByteRange RangeToSend(const http::fields& request,
                      const std::function<bool(std::string_view)>& validates,
                      uint64_t size) {
  if (request.count(http::field::range) != 1)
    return ByteRange::Whole(size);
  const size_t validators = request.count(http::field::if_range);
  if (validators > 1 || (validators == 1 && !validates(FieldText(request[http::field::if_range]))))
    return ByteRange::Whole(size);
  return ByteRange::Select(FieldText(request[http::field::range]), size);
}

// The answer with the open file `reply.file`: its tag, the part the request may have, and
// `extra` fields.
void AnswerWithFile(ServiceReply* reply,
                    const http::fields& request,
                    const std::string& etag,
                    const std::function<bool(std::string_view)>& validates,
                    std::vector<std::pair<http::field, std::string>> extra) {
  const uint64_t size = reply->file->size();
  const std::string size_text = std::to_string(size);
  const ByteRange range = RangeToSend(request, validates, size);
  std::vector<std::pair<http::field, std::string>> fields = {{http::field::accept_ranges, "bytes"},
                                                             {http::field::etag, etag}};
  switch (range.kind) {
    case ByteRange::Kind::kUnsatisfiable:
      *reply = TextReply(http::status::range_not_satisfiable, "range not satisfiable\n");
      fields.emplace_back(http::field::content_range, "bytes */" + size_text);
      break;
    case ByteRange::Kind::kPart:
      reply->status = http::status::partial_content;
      reply->file->selectPart(range.first, range.length);
      fields.emplace_back(http::field::content_range,
                          "bytes " + std::to_string(range.first) + "-" +
                              std::to_string(range.first + range.length - 1) + "/" + size_text);
      break;
    case ByteRange::Kind::kWhole:
      break;
  }
  if (reply->file) {
    reply->content_type = "application/octet-stream";
    for (auto& field : extra)
      fields.push_back(std::move(field));
  }
  reply->fields = std::move(fields);
}

}  // namespace

RequestRouter::RequestRouter(ServiceUrls urls, ReleaseCatalog* catalog)
    : urls_(std::move(urls)), catalog_(catalog), lists_(std::make_unique<FileListCache>()) {}

ServiceReply RequestRouter::route(http::verb method,
                                  std::string_view target,
                                  const http::fields& request) const {
  if (target.empty() || target.front() != '/')
    return BadRequest();
  if (method != http::verb::get && method != http::verb::head)
    return TextReply(http::status::method_not_allowed, "method not allowed\n");
  const size_t question = target.find('?');
  const std::string_view path = target.substr(0, question);
  const std::string_view query =
      question == std::string_view::npos ? std::string_view() : target.substr(question + 1);

  // The launcher times each update server with a small GET of its base URL, which must answer 200.
  if (path == "/")
    return TextReply(http::status::ok, "corvanta-update-service\n");
  if (path == kServersListPath) {
    const std::vector<std::string>& servers =
        urls_.mirrors.empty() ? std::vector<std::string>{urls_.public_url} : urls_.mirrors;
    return JsonReply(http::status::ok, ServersListDocument(servers));
  }
  if (path == kCheckUpdatePath)
    return checkUpdate(query, request);
  if (path.substr(0, kFilesPrefix.size()) == kFilesPrefix)
    return file(path.substr(kFilesPrefix.size()), request);
  return NotFound();
}

ServiceReply RequestRouter::checkUpdate(std::string_view query, const http::fields& request) const {
  const auto parameters = ParseQuery(query);
  if (!parameters)
    return BadRequest();
  const auto product = parameters->find("product");
  const auto version = parameters->find("version");
  const auto branch = parameters->find("branch");
  if (product == parameters->end() || version == parameters->end() || branch == parameters->end()) {
    return BadRequest();
  }

  ReleaseLocation release;
  switch (catalog_->findRelease(product->second, branch->second, &release)) {
    case ReleaseCatalog::Lookup::kUnknownProduct:
      return JsonReply(http::status::ok, ErrorDocument("unknown product"));
    case ReleaseCatalog::Lookup::kUnknownBranch:
      return JsonReply(http::status::ok, ErrorDocument("unknown branch"));
    case ReleaseCatalog::Lookup::kFound:
      break;
  }
  std::string error;
  auto lister = [&](const std::string& client_version, ReleaseListing* listing, bool* cacheable,
                    std::string* reason) {
    return catalog_->listFiles(release, client_version, urls_.files_url, listing, reason,
                               cacheable);
  };
  std::string state;
  FileListCache::Document document;
  bool listed = false;
  if (catalog_->releaseState(release, &state)) {
    const bool gzip = request.count(http::field::accept_encoding) > 0 &&
                      AcceptsGzip(FieldText(request[http::field::accept_encoding]));
    listed = lists_->document(release.product + "/" + release.branch, state, version->second, gzip,
                              lister, &document, &error);
  } else {
    ReleaseListing listing;
    bool cacheable = false;
    listed = lister(version->second, &listing, &cacheable, &error);
    if (listed)
      document.bytes = std::make_shared<const std::string>(UpdateListDocument(listing));
  }
  if (!listed) {
    ServiceLog("cannot list release " + release.product + "/" + release.branch + ": " + error);
    return JsonReply(http::status::internal_server_error,
                     ErrorDocument("the release cannot be served"));
  }
  ServiceReply reply;
  reply.content_type = kJson;
  reply.shared_body = std::move(document.bytes);
  // Caches between the service and its clients must keep the two codings apart.
  reply.fields.emplace_back(http::field::vary, "Accept-Encoding");
  if (document.gzip)
    reply.fields.emplace_back(http::field::content_encoding, "gzip");
  return reply;
}

ServiceReply RequestRouter::file(std::string_view path, const http::fields& request) const {
  // Each part is decoded on its own, so an encoded "/" stays inside its part and is refused there
  // together with "." and "..".
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t slash = path.find('/', start);
    auto part = PercentDecode(path.substr(start, slash - start), false);
    if (!part)
      return BadRequest();
    parts.push_back(std::move(*part));
    if (slash == std::string_view::npos)
      break;
    start = slash + 1;
  }
  if (!parts.empty() && parts[0] == kStoreFolderName)
    return storeObject(parts, request);
  if (parts.size() < 3)
    return NotFound();

  const ReleaseLocation release{parts[0], parts[1]};
  uint64_t size = 0;
  const int fd =
      catalog_->openFile(release, std::vector<std::string>(parts.begin() + 2, parts.end()), &size);
  if (fd < 0)
    return NotFound();
  // The reply owns the descriptor from here on. The range, the lengths and the digest all come
  // from this one open file, so a file replaced meanwhile is answered as the version opened.
  ServiceReply reply;
  reply.file.emplace(fd, 0, size);

  // Every file answer carries its entity tag, plain ones too: a client may keep it from a whole
  // answer to continue later, and a field that came and went with the cache's state would be a
  // contract no client could rely on. It costs little: it is the digest the file list announces,
  // from the same cache, so for a file listed and unchanged since it is a look-up. Only a file not
  // known in its current version (never listed, or changed after its listing) is read once here
  // before its answer starts, the work its next listing would do anyway.
  std::string md5;
  if (!catalog_->digestOfOpenFile(fd, &md5)) {
    ServiceLog("cannot read the file " + std::string(path));
    return TextReply(http::status::internal_server_error, "the file cannot be read\n");
  }
  const std::string etag = "\"" + md5 + "\"";
  AnswerWithFile(&reply, request, etag, [&](std::string_view tag) { return tag == etag; }, {});
  return reply;
}

ServiceReply RequestRouter::storeObject(const std::vector<std::string>& parts,
                                        const http::fields& request) const {
  // Only the objects: <store>/objects/<aa>/<sha256>, nothing else of the store.
  if (parts.size() != 4 || parts[1] != "objects" || !IsSha256Hex(parts[3]) ||
      parts[2] != parts[3].substr(0, 2)) {
    return NotFound();
  }
  const std::string& sha256 = parts[3];
  uint64_t size = 0;
  const int fd = catalog_->openStoreObject(sha256, &size);
  if (fd < 0)
    return NotFound();
  ServiceReply reply;
  reply.file.emplace(fd, 0, size);
  // An object never changes, so its name is its tag, and caches may keep it for good. The
  // launchers of today continue a download with If-Range naming the MD5 the file list gave: that
  // names this content just as well, so it lets the range through too. Only then is the object's
  // MD5 needed, read once and kept like a release file's.
  const std::string etag = "\"" + sha256 + "\"";
  auto validates = [&](std::string_view tag) {
    if (tag == etag)
      return true;
    if (tag.size() != 34 || tag.front() != '"' || tag.back() != '"' ||
        !IsMd5Hex(tag.substr(1, 32))) {
      return false;
    }
    std::string md5;
    return catalog_->digestOfOpenFile(fd, &md5) && tag.substr(1, 32) == md5;
  };
  AnswerWithFile(&reply, request, etag, validates, {{http::field::cache_control, kImmutable}});
  return reply;
}
