#ifndef PLATFORM_THREAD_IDENTITY_H_
#define PLATFORM_THREAD_IDENTITY_H_

#include <cstdint>
#include <string>

namespace platform {

// The system's id of the calling thread: the kernel's (what `ps -L` shows) on Linux, the Windows
// thread id on Windows. Any thread.
uint32_t CurrentThreadId();

// Names the calling thread for debuggers. Linux: the kernel keeps at most 15 bytes (what `ps`
// shows), so a longer name is cut. Windows: the thread's description, where the system has one
// (Windows 10 1607 and later); elsewhere nothing happens. Only the calling thread can be named
// this way.
void SetCurrentThreadName(const std::string& name);

// The calling thread's name as the system has it; empty when it has none. Any thread.
std::string CurrentThreadName();

}  // namespace platform

#endif  // PLATFORM_THREAD_IDENTITY_H_
