#ifndef SYSTEM_PROCESS_LAUNCH_H_
#define SYSTEM_PROCESS_LAUNCH_H_

#include "platform/process_launch.h"
#include "system/process_command.h"

// Starts `command` and does not wait for it. Unelevated, `*information` receives the child's
// process id; the command line is the quoted file name of the executable followed by a space and
// the raw argument text (when there is any) or by the quoted arguments, and the child's arguments
// are that line split by the Windows rules. Elevated, the user is asked for administrator rights,
// the raw text is not used and `*information` is left untouched. A null `information` starts
// nothing. Failures are only logged ("startup error " and the system's error number). Any thread;
// keeps no state.
void createHProcess(platform::ProcessInformation* information,
                    const ProcessCommand& command,
                    bool elevated);

#endif  // SYSTEM_PROCESS_LAUNCH_H_
