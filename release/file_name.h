#ifndef RELEASE_FILE_NAME_H_
#define RELEASE_FILE_NAME_H_

#include <string_view>

// True for a name like "lib/a.so": not empty, not absolute, and no part that is empty, "." or "..",
// nor a NUL or a backslash (which a Windows install folder would read as a separator). Any thread.
bool IsPlainRelativeName(std::string_view name);

#endif  // RELEASE_FILE_NAME_H_
