#ifndef APP_RUN_JOIN_ARGUMENTS_H_
#define APP_RUN_JOIN_ARGUMENTS_H_

#include <string>

// The pass-through argument string: every argument after the program name, each quoted and
// followed by one space ("--branch=beta" gives `"--branch=beta" `); empty without arguments.
// Quotes and the backslashes before them are escaped by the Windows rules, so that splitting the
// string by those rules gives back exactly the original arguments.
std::string JoinArguments(int count, const char* const* arguments);

#endif  // APP_RUN_JOIN_ARGUMENTS_H_
