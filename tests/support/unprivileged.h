#ifndef TESTS_SUPPORT_UNPRIVILEGED_H_
#define TESTS_SUPPORT_UNPRIVILEGED_H_

#include <functional>
#include <string>

#include <boost/filesystem/path.hpp>

// File permissions do not bind root, so checks of read-only and unreadable files run on a thread
// of their own that, when this process is root, first becomes the unprivileged user "nobody"
// (only that thread, and the threads it starts). Returns what `body` returned; reports a test
// failure when the thread could not drop its privileges. Blocks until `body` has returned.
std::string RunUnprivileged(const std::function<std::string()>& body);

// Hands `path` to the user RunUnprivileged runs as (a no-op when this process is not root).
void GiveToUnprivilegedUser(const boost::filesystem::path& path);

#endif  // TESTS_SUPPORT_UNPRIVILEGED_H_
