#include "system/process_launch.h"

#include <string>

#include "diagnostics/log_record.h"
#include "platform/command_line_split.h"
#include "platform/path_text.h"

namespace {

// Each argument is escaped by the Windows rules (not only wrapped in quotes), so that an argument
// holding a quote or ending in a backslash arrives unchanged and cannot split into several.
std::string QuotedArgumentList(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) {
    text += ' ';
    text += platform::QuoteWindowsArgument(argument);
  }
  return text;
}

}  // namespace

void createHProcess(platform::ProcessInformation* information,
                    const ProcessCommand& command,
                    bool elevated) {
  if (!information)
    return;

  int error = 0;
  if (elevated) {
    if (!platform::StartElevatedProcess(command.executable, QuotedArgumentList(command.arguments),
                                        &error)) {
      LOG_ERROR("createHProcess") << "startup error " << static_cast<unsigned>(error);
    }
    return;
  }

  // The quoted name is only what the program sees as its first argument; the program started is the
  // one at the full path, so a name without a UTF-8 form still starts the right one.
  std::string command_line = "\"" + platform::PathText(command.executable.filename()) + "\"";
  if (command.useRawArguments) {
    // One space between the name and the text. Players split what follows a quoted name directly
    // in different ways (CommandLineToArgvW ends the name at its closing quote, the C runtime's
    // main(argc, argv) goes on to the next space and takes the text into the name); after a space
    // they all give the same arguments.
    if (!command.rawArguments.empty())
      command_line += ' ';
    command_line += command.rawArguments;
  } else {
    command_line += QuotedArgumentList(command.arguments);
  }
  const bool started =
      platform::StartProcess(command.executable, command_line, information, &error);
  LOG_INFO("createHProcess") << "startup result " << (started ? 1 : 0);
  if (!started)
    LOG_ERROR("createHProcess") << "startup error " << static_cast<unsigned>(error);
}
