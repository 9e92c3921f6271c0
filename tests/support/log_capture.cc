/*
 * Fetches log records from the capturing module through a function it exports, found at run time
 * in the copy that the loader has already loaded. All reading goes through TakeAll, which takes
 * the records out of the module, so the filtering methods also use up the records they do not
 * return.
 */
#include "tests/support/log_capture.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <gtest/gtest.h>

#include "diagnostics/logapi_loader.h"
#include "platform/executable_path.h"

namespace {

using TakeFunction = void (*)(void*);

// The capturing module's export, from the copy the loader has loaded (never another copy).
TakeFunction FindTake() {
  LOGAPILoader::instance();  // loads the module from the program folder's lib if not yet done
#if defined(_WIN32)
  const auto path = platform::ExecutablePath().parent_path() / "lib" / "logging.dll";
  // GetModuleHandleW adds no reference, so there is nothing to release here.
  HMODULE module = GetModuleHandleW(path.c_str());
  if (!module)
    return nullptr;
  return reinterpret_cast<TakeFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, "CaptureTakeRecords")));
#else
  const auto path = platform::ExecutablePath().parent_path() / "lib" / "logging.so";
  // RTLD_NOLOAD gives a handle only if the module is already loaded, but still adds a reference.
  // The dlclose below drops that one, and the loader's own keeps the function's address valid.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!module)
    return nullptr;
  auto take = reinterpret_cast<TakeFunction>(dlsym(module, "CaptureTakeRecords"));
  dlclose(module);
  return take;
#endif
}

std::vector<std::string> TakeAll() {
  // Looked up once. A null result is kept too, so every later call adds a test failure and returns
  // no records.
  static TakeFunction take = FindTake();
  std::vector<std::string> records;
  // The vector crosses the module's boundary as a void pointer, so both sides must be built with
  // the same std::vector and std::string layout.
  if (take)
    take(&records);
  else
    ADD_FAILURE() << "the capturing logging module is not loaded";
  return records;
}

}  // namespace

std::string RecordMessage(const std::string& record) {
  const size_t end = record.find("]: ");
  // Cuts after the first "]: ", three characters long: "[x, run, 5]: done" gives "done". A record
  // without it is returned whole, whereas messagesOf() skips such a record.
  return end == std::string::npos ? record : record.substr(end + 3);
}

LogCapture::LogCapture() {
  TakeAll();
}

std::vector<std::string> LogCapture::take() {
  return TakeAll();
}

std::vector<std::string> LogCapture::messagesOf(const std::string& function) {
  std::vector<std::string> messages;
  for (const std::string& record : take()) {
    const size_t end = record.find("]: ");
    if (end == std::string::npos)
      continue;
    // Only the header is searched, so a message that mentions the function does not match. The
    // space before and the comma after keep "load" from matching "reload,".
    const std::string header = record.substr(0, end);
    if (header.find(", " + function + ",") != std::string::npos ||
        header.find(" " + function + ",") != std::string::npos)
      messages.push_back(record.substr(end + 3));
  }
  return messages;
}

bool LogCapture::contains(const std::string& text) {
  // All waiting records are taken before the search, so those after a match are lost to later
  // calls as well.
  for (const std::string& record : take()) {
    if (record.find(text) != std::string::npos)
      return true;
  }
  return false;
}
