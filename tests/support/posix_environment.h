#ifndef TESTS_SUPPORT_POSIX_ENVIRONMENT_H_
#define TESTS_SUPPORT_POSIX_ENVIRONMENT_H_

// setenv and unsetenv for the tests on both systems.
#if defined(_WIN32)
// Windows has neither: these set the process's environment, which the system, the programs it
// starts and getenv all see, with UTF-8 names and values. The test's thread, as on Linux.
int setenv(const char* name, const char* value, int overwrite);
// A value that is a path's c_str(), UTF-16 on Windows.
int setenv(const char* name, const wchar_t* value, int overwrite);
int unsetenv(const char* name);
#else
#include <stdlib.h>
#endif

#endif  // TESTS_SUPPORT_POSIX_ENVIRONMENT_H_
