#include <string>
#include <vector>

#include <gflags/gflags.h>

#include "app/run/join_arguments.h"
#include "app/run/run_modes.h"
#include "diagnostics/version.h"
#include "platform/broken_pipe.h"
#include "platform/dynamic_module.h"
#include "platform/path_text.h"
#include "platform/utf8_arguments.h"

DEFINE_string(branch, "", "branch for updating");
DEFINE_bool(firewall, false, "setup execution for firewall");

// gflags ends the process on an unknown flag or a bad value through this hook; it is declared
// only in gflags' own sources.
namespace google {
extern void (*gflags_exitfunc)(int);
}

namespace {

void KeepGoingAfterParseErrors(int) {}

// Parses the flags in place (nothing is removed from the list). Parse errors are reported by
// gflags but do not end the run; --help and --version still behave as gflags defines.
void ParseFlags(std::vector<char*>& arguments) {
  int count = static_cast<int>(arguments.size());
  char** list = arguments.data();
  void (*library_exit)(int) = google::gflags_exitfunc;
  google::gflags_exitfunc = &KeepGoingAfterParseErrors;
  gflags::ParseCommandLineNonHelpFlags(&count, &list, /*remove_flags=*/false);
  google::gflags_exitfunc = library_exit;
  gflags::HandleCommandLineHelpFlags();
}

// The process entry with the arguments as UTF-8: the flags are parsed from them and the player
// later receives them exactly (Windows converts them back to UTF-16 when it starts the player).
int RunProcess(std::vector<std::string> argument_copies) {
  platform::RestrictModuleSearch();
  platform::UseUtf8PathText();
  platform::IgnoreBrokenPipeSignal();
  // Kept for the life of the process.
  static std::vector<std::string> copies = std::move(argument_copies);
  std::vector<char*> arguments;
  for (std::string& argument : copies)
    arguments.push_back(argument.data());
  arguments.push_back(nullptr);

  const std::string joined = JoinArguments(static_cast<int>(copies.size()), arguments.data());

  gflags::SetUsageMessage("Corvanta player");
  gflags::SetVersionString(kVersionString);
  arguments.pop_back();
  ParseFlags(arguments);

  int result = 0;
  if (FLAGS_firewall) {
    result = RunFirewallMode();
  } else {
    const std::string branch = FLAGS_branch.empty() ? std::string() : FLAGS_branch;
    result = RunUpdater(branch, joined);
  }
  gflags::ShutDownCommandLineFlags();
  return result;
}

}  // namespace

// Windows: the wide entry (-municode), so that no argument passes through the ANSI code page.
#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
  return RunProcess(platform::Utf8Arguments(argc, argv));
}
#else
int main(int argc, char** argv) {
  return RunProcess(platform::Utf8Arguments(argc, argv));
}
#endif
