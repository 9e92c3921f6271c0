#ifndef SERVICE_API_DOCUMENTS_H_
#define SERVICE_API_DOCUMENTS_H_

#include <string>
#include <vector>

#include "service/release_catalog.h"

// The JSON documents of the service API, each in the envelope the launcher reads:
// {"status": 1, "response": {...}} on success, {"status": 0, "error": "..."} on failure.
// Every flag of a file is written out, since the launcher reads a missing flag as true. A file of a
// published release also has "size", "sha256", "compressed" ({"url", "size", "sha256"}, when it
// has a compressed copy) and "patches" ([{"from_md5", "url", "size", "sha256"}], when it has any),
// after the members that every launcher reads. The file list of a release with signed metadata has
// "signed_metadata", its URL, before "files".

std::string ServersListDocument(const std::vector<std::string>& servers);
std::string UpdateListDocument(const ReleaseListing& listing);
std::string ErrorDocument(const std::string& error);

#endif  // SERVICE_API_DOCUMENTS_H_
