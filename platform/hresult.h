#ifndef PLATFORM_HRESULT_H_
#define PLATFORM_HRESULT_H_

#include <cstdint>

namespace platform {

// Result codes of the firewall interface, with their Windows values; negative means failure. The
// Windows build returns the COM results unchanged in this type (both are 32-bit signed).
using HRESULT = int32_t;
inline constexpr HRESULT kSOk = 0;
inline constexpr HRESULT kEPointer = static_cast<HRESULT>(0x80004003);
inline constexpr HRESULT kEAccessDenied = static_cast<HRESULT>(0x80070005);
inline constexpr HRESULT kEOutOfMemory = static_cast<HRESULT>(0x8007000E);
// The thread's apartment was already set up differently (RPC_E_CHANGED_MODE).
inline constexpr HRESULT kRpcEChangedMode = static_cast<HRESULT>(0x80010106);
// The firewall service cannot be reached (EPT_S_NOT_REGISTERED); the Linux store reports it when
// it cannot be used.
inline constexpr HRESULT kFirewallServiceUnavailable = static_cast<HRESULT>(0x800706D9);
// A lookup found no entry (ERROR_FILE_NOT_FOUND as an HRESULT).
inline constexpr HRESULT kEntryNotFound = static_cast<HRESULT>(0x80070002);

inline bool Failed(HRESULT code) {
  return code < 0;
}

}  // namespace platform

#endif  // PLATFORM_HRESULT_H_
