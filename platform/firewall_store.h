#ifndef PLATFORM_FIREWALL_STORE_H_
#define PLATFORM_FIREWALL_STORE_H_

#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "platform/hresult.h"

namespace platform {

// Prepares the calling thread for the firewall interface (a single-threaded COM apartment where
// the firewall is a COM service). Here there is nothing to prepare: always kSOk.
HRESULT InitializeFirewallThread();
// Undoes a successful InitializeFirewallThread on the same thread.
void UninitializeFirewallThread();

// One authorised application: a program the firewall lets receive connections.
struct AuthorizedApplication {
  std::string path;  // full executable path; the key, compared exactly
  std::string name;  // display name
  bool enabled = true;
};

// The firewall's list of authorised applications, kept as a JSON file: an array of objects
// {"path": string, "name": string, "enabled": bool}. Members other than these three are kept as
// they are when the file is rewritten. An absent file in an existing folder is an empty list.
//
// One thread per object. Several processes may share the file: add() takes a lock on the file's
// folder, reads the file again and replaces it atomically (temporary file, then rename), so an
// entry written by another process meanwhile is never lost.
class FirewallStore {
 public:
  // The store's file as configured: $CORVANTA_FIREWALL_STORE or the built-in path.
  static boost::filesystem::path ConfiguredPath();

  // Reads the store at `path` into `*store`. kFirewallServiceUnavailable when the folder does not
  // exist or the file exists but cannot be read or parsed, or is not a regular file of at most
  // 1 MiB (a link to one is followed); `*store` is then left empty.
  static HRESULT Open(const boost::filesystem::path& path, std::unique_ptr<FirewallStore>* store);

  // The entry whose path is exactly `path`: kSOk and `*application` filled, or kEntryNotFound.
  HRESULT item(const std::string& path, AuthorizedApplication* application) const;

  // Adds `application`. An entry with the same path takes its name and state and keeps its other
  // members; every other entry is kept.
  // kEAccessDenied when the file cannot be written (the file or its folder is read-only, the disk
  // is full); kFirewallServiceUnavailable when the file has become unreadable. On failure the
  // file is unchanged and no temporary file is left behind.
  HRESULT add(const AuthorizedApplication& application);

  const std::vector<AuthorizedApplication>& applications() const { return applications_; }

 private:
  explicit FirewallStore(boost::filesystem::path path);

  const boost::filesystem::path path_;
  std::vector<AuthorizedApplication> applications_;
};

}  // namespace platform

#endif  // PLATFORM_FIREWALL_STORE_H_
