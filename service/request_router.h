#ifndef SERVICE_REQUEST_ROUTER_H_
#define SERVICE_REQUEST_ROUTER_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/beast/http/field.hpp>
#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/verb.hpp>

#include "service/file_list_cache.h"
#include "service/file_stream_body.h"
#include "service/release_catalog.h"

// The addresses the service hands out, resolved once it listens.
struct ServiceUrls {
  std::string public_url;
  std::vector<std::string> mirrors;
  std::string files_url;
};

// What to answer one request with: a text body, or an open file (or a part of it) to stream.
struct ServiceReply {
  boost::beast::http::status status = boost::beast::http::status::ok;
  std::string content_type;
  std::string body;
  std::optional<FileStreamBody::value_type> file;
  // A body kept by the service and shared between answers (the file lists), used instead of
  // `body` when set.
  std::shared_ptr<const std::string> shared_body;
  // Sent as they are, besides the fields every answer has.
  std::vector<std::pair<boost::beast::http::field, std::string>> fields;
};

// Maps a request line to its answer.
//   GET /                                             a short text, for timing the server
//   GET /api/v1/update_servers_list.json              the server list
//   GET /updater/check_update.json?product=&version=&branch=
//                                                     the release's file list; an unknown product
//                                                     or branch is status 0 with an "error" text.
//                                                     Built once per release state and kept;
//                                                     gzip-coded for a request whose
//                                                     Accept-Encoding takes gzip, with
//                                                     "Vary: Accept-Encoding" either way
//   GET /files/<product>/<branch>/<path>              a file of the release, or 404; with
//                                                     Accept-Ranges and its MD5 as a strong ETag,
//                                                     and one byte range (206 or 416) when the
//                                                     request's Range and If-Range allow it
//   GET /files/.store/objects/<aa>/<sha256>           a store object, or 404; the same, with its
//                                                     SHA-256 as the ETag and Cache-Control
//                                                     "public, max-age=31536000, immutable"
// A target that cannot be parsed, or a file list request without its three parameters, is 400;
// a method other than GET and HEAD is 405; any other path is 404. HEAD answers as GET would.
// Keeps the file lists it built (FileListCache); otherwise no state. Any thread.
class RequestRouter {
 public:
  RequestRouter(ServiceUrls urls, ReleaseCatalog* catalog);

  // `request` holds the request's header fields; only the files and the file list read any.
  ServiceReply route(boost::beast::http::verb method,
                     std::string_view target,
                     const boost::beast::http::fields& request) const;

 private:
  ServiceReply checkUpdate(std::string_view query, const boost::beast::http::fields& request) const;
  ServiceReply file(std::string_view path, const boost::beast::http::fields& request) const;
  ServiceReply storeObject(const std::vector<std::string>& parts,
                           const boost::beast::http::fields& request) const;

  const ServiceUrls urls_;
  ReleaseCatalog* const catalog_;
  // Shared by the threads answering requests; the router is otherwise read-only.
  const std::unique_ptr<FileListCache> lists_;
};

#endif  // SERVICE_REQUEST_ROUTER_H_
