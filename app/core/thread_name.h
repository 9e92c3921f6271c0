#ifndef APP_CORE_THREAD_NAME_H_
#define APP_CORE_THREAD_NAME_H_

#include <cstdint>
#include <string>

// Gives the calling thread a name that debuggers and `ps` show. `thread_id` is the caller's own id
// (platform::CurrentThreadId()); Linux names only the calling thread.
void SetThreadName(uint32_t thread_id, const std::string& name);

#endif  // APP_CORE_THREAD_NAME_H_
