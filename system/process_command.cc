/*
 * Stores raw argument text; useRawArguments, which selects it, stays unchanged.
 */
#include "system/process_command.h"

void ProcessCommand::setRawArguments(const std::string& text) {
  rawArguments = text;
}
