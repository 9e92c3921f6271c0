#ifndef MODULES_MODULE_EXPORT_H_
#define MODULES_MODULE_EXPORT_H_

// Marks a function a module exports to the program that loads it: in the DLL's export table on
// Windows, a default-visibility symbol of a module built with hidden visibility elsewhere.
#if defined(_WIN32)
#define MODULE_EXPORT __declspec(dllexport)
#else
#define MODULE_EXPORT __attribute__((visibility("default")))
#endif

#endif  // MODULES_MODULE_EXPORT_H_
