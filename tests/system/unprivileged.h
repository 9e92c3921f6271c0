#ifndef TESTS_SYSTEM_UNPRIVILEGED_H_
#define TESTS_SYSTEM_UNPRIVILEGED_H_

#include <functional>
#include <string>

#include <boost/filesystem/path.hpp>

// File permissions do not bind root, so checks of read-only and unreadable files run in a forked
// child that, when this process is root, first becomes the unprivileged user "nobody". Returns
// what `body` returned in the child; reports a test failure when the child could not run it.
// The child's log records stay in the child: `body` returns what it needs of them.
std::string RunUnprivileged(const std::function<std::string()>& body);

// Hands `path` to the user RunUnprivileged runs as (a no-op when this process is not root).
void GiveToUnprivilegedUser(const boost::filesystem::path& path);

#endif  // TESTS_SYSTEM_UNPRIVILEGED_H_
