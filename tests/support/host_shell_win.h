#ifndef TESTS_SUPPORT_HOST_SHELL_WIN_H_
#define TESTS_SUPPORT_HOST_SHELL_WIN_H_

#include <string>

#include <boost/filesystem/path.hpp>

// The Linux machine under Wine, for the Windows tests: what the tests need of it (the update
// service, the test CA script, md5sum) runs there natively. Wine starts a Unix program that
// CreateProcessW names, but gives no handle to wait on, so the end of a command is told by a file
// it writes last. The test's thread.

// The host path of a Windows path (Wine's wine_get_unix_file_name); empty when Wine cannot tell,
// which also means the tests do not run under Wine.
std::string HostPathOf(const boost::filesystem::path& path);

// Runs `command` with the host's /bin/sh and waits at most `seconds` for it to end: its exit
// status, or -1 when it could not be started or did not end in time (a test failure is added).
// Its standard input, output and error are /dev/null unless the command redirects them.
int RunHostShell(const std::string& command, int seconds = 120);

// Starts `command` with the host's /bin/sh and returns without waiting.
bool StartHostShell(const std::string& command);

// `text` quoted for the shell: in single quotes, each single quote written as '\''.
std::string ShellQuoted(const std::string& text);

#endif  // TESTS_SUPPORT_HOST_SHELL_WIN_H_
