#include "tests/headless/child_process.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "platform/command_line_split.h"
#include "platform/utf16_win.h"

namespace fs = boost::filesystem;

namespace {

// Variable names are compared as Windows does: without regard to case.
bool SameName(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](wchar_t x, wchar_t y) { return std::towupper(x) == std::towupper(y); });
}

// The name of an entry "NAME=value"; the entries of drive folders ("=C:=C:\...") begin with "=".
std::wstring_view NameOf(std::wstring_view entry) {
  return entry.substr(0, entry.find(L'=', 1));
}

// The environment block for CreateProcessW (CREATE_UNICODE_ENVIRONMENT): each entry ends with a
// NUL, and the block with another.
std::wstring EnvironmentBlock(const HeadlessRunSetup& setup) {
  std::vector<std::wstring> inherited;
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; entry && *entry; entry += wcslen(entry) + 1)
    inherited.emplace_back(entry);
  FreeEnvironmentStringsW(strings);

  std::vector<std::wstring> environment;
  for (const std::string& variable : RunVariables(setup))
    environment.push_back(platform::Utf16Of(variable));
  // The sample player begins its record with its own path, so that a test sees which installed
  // copy was started.
  environment.push_back(L"CORVANTA_PLAYER_RECORD_PROGRAM=1");
  for (const std::wstring& entry : inherited) {
    const std::wstring_view name = NameOf(entry);
    const auto named = [&](std::wstring_view other) { return SameName(name, other); };
    const bool replaced = std::any_of(environment.begin(), environment.end(),
                                      [&](const std::wstring& own) { return named(NameOf(own)); });
    const bool unset =
        std::any_of(setup.unset.begin(), setup.unset.end(),
                    [&](const std::string& n) { return named(platform::Utf16Of(n)); });
    const bool proxy =
        std::any_of(std::begin(kProxyVariables), std::end(kProxyVariables),
                    [&](const char* proxyName) { return named(platform::Utf16Of(proxyName)); });
    if (!replaced && !unset && !proxy)
      environment.push_back(entry);
  }

  std::wstring block;
  for (const std::wstring& entry : environment)
    block += entry + L'\0';
  return block + L'\0';
}

// A handle that a started program may inherit (only through the list given at its start).
SECURITY_ATTRIBUTES Inheritable() {
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof(attributes);
  attributes.bInheritHandle = TRUE;
  return attributes;
}

HANDLE CreateForWriting(const fs::path& path) {
  SECURITY_ATTRIBUTES attributes = Inheritable();
  return CreateFileW(path.c_str(), GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &attributes,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The handles a start hands over, closed here once the program has its own.
class StandardHandles {
 public:
  explicit StandardHandles(const HeadlessRunSetup& setup) {
    SECURITY_ATTRIBUTES attributes = Inheritable();
    input_ = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                         OPEN_EXISTING, 0, nullptr);
    if (setup.outputClosed) {
      // Its reader is gone before the program starts, as with output piped into a command that
      // has ended: every write fails (ERROR_NO_DATA).
      HANDLE reader = INVALID_HANDLE_VALUE;
      if (!CreatePipe(&reader, &output_, &attributes, 0))
        output_ = INVALID_HANDLE_VALUE;
      else
        CloseHandle(reader);
    } else {
      output_ = CreateForWriting(setup.outputFile);
    }
    errors_ = CreateForWriting(setup.outputFile.string() + ".stderr");
  }
  ~StandardHandles() {
    for (HANDLE handle : {input_, output_, errors_}) {
      if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    }
  }
  StandardHandles(const StandardHandles&) = delete;
  StandardHandles& operator=(const StandardHandles&) = delete;

  bool valid() const {
    return input_ != INVALID_HANDLE_VALUE && output_ != INVALID_HANDLE_VALUE &&
           errors_ != INVALID_HANDLE_VALUE;
  }
  HANDLE input() const { return input_; }
  HANDLE output() const { return output_; }
  HANDLE errors() const { return errors_; }

 private:
  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE output_ = INVALID_HANDLE_VALUE;
  HANDLE errors_ = INVALID_HANDLE_VALUE;
};

// Starts `program` with the standard handles and nothing else inherited: a test's other handles
// (the sockets of its servers above all, which Winsock makes inheritable) must not live on in the
// updater, where they would keep connections open that the test closes. The process handle, or
// null.
HANDLE Start(const fs::path& program, const HeadlessRunSetup& setup) {
  if (setup.addressSpaceKiB != 0) {
    ADD_FAILURE() << "Windows has no limit of address space for a process to run under";
    return nullptr;
  }
  StandardHandles handles(setup);
  if (!handles.valid()) {
    ADD_FAILURE() << "the standard handles for " << setup.outputFile << " could not be made";
    return nullptr;
  }
  HANDLE inherited[] = {handles.input(), handles.output(), handles.errors()};
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
    ADD_FAILURE() << "InitializeProcThreadAttributeList: " << GetLastError();
    return nullptr;
  }
  if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                 sizeof(inherited), nullptr, nullptr)) {
    ADD_FAILURE() << "UpdateProcThreadAttribute: " << GetLastError();
    DeleteProcThreadAttributeList(attributes);
    return nullptr;
  }
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = handles.input();
  startup.StartupInfo.hStdOutput = handles.output();
  startup.StartupInfo.hStdError = handles.errors();
  startup.lpAttributeList = attributes;

  // Quoted by the rules the program's C runtime splits it by, so that each argument arrives whole.
  std::string line = platform::QuoteWindowsArgument(program.string());
  for (const std::string& argument : setup.arguments)
    line += " " + platform::QuoteWindowsArgument(argument);
  std::wstring wideLine = platform::Utf16Of(line);
  std::wstring environment = EnvironmentBlock(setup);
  PROCESS_INFORMATION process{};
  const BOOL created =
      CreateProcessW(program.c_str(), wideLine.data(), nullptr, nullptr, /*bInheritHandles=*/TRUE,
                     EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT, environment.data(),
                     nullptr, &startup.StartupInfo, &process);
  const DWORD error = GetLastError();
  DeleteProcThreadAttributeList(attributes);
  if (!created) {
    ADD_FAILURE() << "CreateProcessW " << program << ": " << error;
    return nullptr;
  }
  CloseHandle(process.hThread);
  return process.hProcess;
}

HANDLE HandleOf(intptr_t process) {
  return reinterpret_cast<HANDLE>(process);
}

}  // namespace

ChildProcess::ChildProcess(const fs::path& program, const HeadlessRunSetup& setup)
    : process_(reinterpret_cast<intptr_t>(Start(program, setup))) {
  started_ = process_ != 0;
  ended_ = !started_;
}

ChildProcess::~ChildProcess() {
  kill();
  if (started_)
    CloseHandle(HandleOf(process_));
}

bool ChildProcess::running() {
  if (!ended_ && WaitForSingleObject(HandleOf(process_), 0) == WAIT_OBJECT_0) {
    DWORD code = 0;
    GetExitCodeProcess(HandleOf(process_), &code);
    status_ = static_cast<int>(code);
    ended_ = true;
  }
  return !ended_;
}

void ChildProcess::kill() {
  if (ended_)
    return;
  TerminateProcess(HandleOf(process_), 1);
  WaitForSingleObject(HandleOf(process_), INFINITE);
  ended_ = killed_ = true;
}

std::optional<int> ChildProcess::exitStatus() const {
  if (!started_ || !ended_ || killed_)
    return std::nullopt;
  return status_;
}
