#include "service/request_router.h"

#include "service/api_documents.h"
#include "service/service_log.h"
#include "service/url_codec.h"

namespace http = boost::beast::http;

namespace {

constexpr std::string_view kServersListPath = "/api/v1/update_servers_list.json";
constexpr std::string_view kCheckUpdatePath = "/updater/check_update.json";
constexpr std::string_view kFilesPrefix = "/files/";
constexpr const char kJson[] = "application/json";
constexpr const char kText[] = "text/plain; charset=utf-8";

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

}  // namespace

RequestRouter::RequestRouter(ServiceUrls urls, ReleaseCatalog* catalog)
    : urls_(std::move(urls)), catalog_(catalog) {}

ServiceReply RequestRouter::route(http::verb method, std::string_view target) const {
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
    return checkUpdate(query);
  if (path.substr(0, kFilesPrefix.size()) == kFilesPrefix)
    return file(path.substr(kFilesPrefix.size()));
  return NotFound();
}

ServiceReply RequestRouter::checkUpdate(std::string_view query) const {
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
  ReleaseListing listing;
  std::string error;
  if (!catalog_->listFiles(release, version->second, urls_.files_url, &listing, &error)) {
    ServiceLog("cannot list release " + release.product + "/" + release.branch + ": " + error);
    return JsonReply(http::status::internal_server_error,
                     ErrorDocument("the release cannot be served"));
  }
  return JsonReply(http::status::ok, UpdateListDocument(listing));
}

ServiceReply RequestRouter::file(std::string_view path) const {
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
  if (parts.size() < 3)
    return NotFound();

  const ReleaseLocation release{parts[0], parts[1]};
  uint64_t size = 0;
  const int fd =
      catalog_->openFile(release, std::vector<std::string>(parts.begin() + 2, parts.end()), &size);
  if (fd < 0)
    return NotFound();
  ServiceReply reply;
  reply.content_type = "application/octet-stream";
  reply.file.emplace(fd, 0, size);
  return reply;
}
