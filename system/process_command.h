#ifndef SYSTEM_PROCESS_COMMAND_H_
#define SYSTEM_PROCESS_COMMAND_H_

#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

// A program to start and its arguments (UTF-8). A plain value; no thread contract of its own.
struct ProcessCommand {
  // Full path of the program.
  boost::filesystem::path executable;
  // The arguments, each quoted on the command line.
  std::vector<std::string> arguments;
  // When true, rawArguments replaces the list (unelevated starts only).
  bool useRawArguments = false;
  // Argument text appended unchanged to the command line, after the quoted program name and one
  // space.
  std::string rawArguments;

  void setRawArguments(const std::string& text);
};

#endif  // SYSTEM_PROCESS_COMMAND_H_
