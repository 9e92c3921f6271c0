#ifndef SYSTEM_FIREWALL_H_
#define SYSTEM_FIREWALL_H_

#include "platform/hresult.h"

// The firewall exceptions "Corvanta Client Updater" (the running executable) and "Corvanta Client
// Player" (program folder / "lib" / "Corvanta.exe"). Both run wholly on the calling thread, which
// must have run COMInitializer::init; failures are logged where they happen.

inline constexpr const char kUpdaterExceptionName[] = "Corvanta Client Updater";
inline constexpr const char kPlayerExceptionName[] = "Corvanta Client Player";

// Adds both exceptions, the player's only when the updater's could be added; returns the last
// result. Needs administrator rights.
platform::HRESULT OpenFirewall();

// `enabled` becomes true only when both exceptions exist and are enabled. A negative result means
// that the firewall could not be asked at all.
platform::HRESULT CheckFirewall(bool& enabled);

#endif  // SYSTEM_FIREWALL_H_
