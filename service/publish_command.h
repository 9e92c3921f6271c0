#ifndef SERVICE_PUBLISH_COMMAND_H_
#define SERVICE_PUBLISH_COMMAND_H_

#include <string>
#include <vector>

// `corvanta-update-service publish ...`: publishes a release folder as a branch's new release,
// printing each step and a summary on the standard output and any error on the standard error.
// SIGINT and SIGTERM stop it before the switch. The arguments are those after "publish"; the
// result is the process's exit status (PublishUsage() lists them). Main thread only.
int RunPublishCommand(const std::vector<std::string>& arguments);

#endif  // SERVICE_PUBLISH_COMMAND_H_
