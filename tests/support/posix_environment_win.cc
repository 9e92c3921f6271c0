/*
 * Provides setenv and unsetenv on Windows by converting the UTF-8 arguments to UTF-16 and handing
 * them to Put, which updates the environments of both the C runtime and the system. The result
 * reports the system call alone.
 */
#include "tests/support/posix_environment.h"

#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

std::wstring Wide(const char* text) {
  // With length -1 the count includes the terminator, which is cut off at the end: "abc" gives 4,
  // then 3 characters. A failed conversion gives 0 and ends as an empty string.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length > 0 ? length : 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
  wide.resize(wide.size() - 1);
  return wide;
}

// The C runtime keeps a copy of its own for getenv: both are changed.
int Put(const std::wstring& name, const std::wstring* value) {
  // A null value removes the variable: _wputenv does so for "NAME=", and SetEnvironmentVariableW
  // for a null pointer.
  const std::wstring entry = name + L"=" + (value ? *value : std::wstring());
  _wputenv(entry.c_str());
  return SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr) ? 0 : -1;
}

}  // namespace

int setenv(const char* name, const char* value, int overwrite) {
  const std::wstring wide_name = Wide(name);
  // With no buffer the call returns the size needed including the terminator, so a variable that
  // is set but empty gives 1 and is kept, and 0 means it is absent.
  if (!overwrite && GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0) > 0)
    return 0;
  const std::wstring wide_value = Wide(value);
  return Put(wide_name, &wide_value);
}

int setenv(const char* name, const wchar_t* value, int overwrite) {
  const std::wstring wide_name = Wide(name);
  if (!overwrite && GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0) > 0)
    return 0;
  const std::wstring wide_value = value;
  return Put(wide_name, &wide_value);
}

int unsetenv(const char* name) {
  return Put(Wide(name), nullptr);
}
