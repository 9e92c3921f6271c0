#ifndef DIAGNOSTICS_VERSION_H_
#define DIAGNOSTICS_VERSION_H_

// The program's version, as given to the flags library, written into the log header and sent with
// the update request.
inline constexpr const char kVersionString[] = "0.1.0-22-g7c97e02";
inline constexpr const char kBuildConfiguration[] = "Release";

#endif  // DIAGNOSTICS_VERSION_H_
