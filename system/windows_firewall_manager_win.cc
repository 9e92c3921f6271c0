#include "system/windows_firewall_manager.h"

#include <windows.h>

#include <netfw.h>
#include <objbase.h>
#include <oleauto.h>

#include <limits>
#include <string>

#include "diagnostics/log_record.h"
#include "system/firewall_com_api_win.h"

// The legacy per-profile interfaces of the Windows Firewall (INetFwMgr). Their identifiers come
// from the __uuidof declarations in <netfw.h>: mingw-w64's libuuid does not define them.

namespace {

constexpr char kInit[] = "WindowsFirewallManager::init";
constexpr char kIsAppEnabled[] = "WindowsFirewallManager::isAppEnabled";
constexpr char kAddApp[] = "WindowsFirewallManager::addApp";

// A BSTR made through the FirewallComApi in use and freed through the same set.
class ScopedBstr {
 public:
  explicit ScopedBstr(const wchar_t* text)
      : api_(FirewallComApi::Current()), bstr_(api_.allocString(text)) {}
  ~ScopedBstr() {
    if (bstr_)
      api_.freeString(bstr_);
  }

  ScopedBstr(const ScopedBstr&) = delete;
  ScopedBstr& operator=(const ScopedBstr&) = delete;

  BSTR get() const { return bstr_; }

 private:
  FirewallComApi& api_;
  const BSTR bstr_;
};

// The result of a call that handed out `object`. One that reports success must have filled it: an
// implementation that does not would otherwise crash the next step, so that counts as the step
// failing.
template <typename Interface>
HRESULT Filled(HRESULT result, const ScopedComPtr<Interface>& object) {
  return SUCCEEDED(result) && !object ? E_POINTER : result;
}

// UTF-8 to UTF-16; text that is not UTF-8 gives empty text, as every failed conversion does.
std::wstring WideFromUtf8(const std::string& text) {
  if (text.empty() || text.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
    return std::wstring();
  const int length = static_cast<int>(text.size());
  const int wide_length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  if (wide_length <= 0)
    return std::wstring();
  std::wstring wide(static_cast<size_t>(wide_length), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(),
                          wide_length) != wide_length)
    return std::wstring();
  return wide;
}

}  // namespace

WindowsFirewallManager::WindowsFirewallManager() = default;

WindowsFirewallManager::~WindowsFirewallManager() = default;

platform::HRESULT WindowsFirewallManager::init() {
  profile_.reset();
  ScopedComPtr<INetFwMgr> manager;
  HRESULT result =
      FirewallComApi::Current().createInstance(__uuidof(NetFwMgr), nullptr, CLSCTX_INPROC_SERVER,
                                               __uuidof(INetFwMgr), manager.receiveVoid());
  result = Filled(result, manager);
  if (FAILED(result)) {
    LOG_ERROR(kInit) << "CoCreateInstance failed: " << result;
    return result;
  }

  ScopedComPtr<INetFwPolicy> policy;
  result = manager->get_LocalPolicy(policy.receive());
  result = Filled(result, policy);
  if (FAILED(result)) {
    LOG_ERROR(kInit) << "get_LocalPolicy failed: " << result;
    return result;
  }

  result = policy->get_CurrentProfile(profile_.receive());
  result = Filled(result, profile_);
  if (FAILED(result)) {
    profile_.reset();
    LOG_ERROR(kInit) << "get_CurrentProfile failed: " << result;
  }
  return result;
}

platform::HRESULT WindowsFirewallManager::isAppEnabled(const boost::filesystem::path& path,
                                                       bool& enabled) {
  enabled = false;
  if (!profile_) {
    LOG_ERROR(kIsAppEnabled) << "get_AuthorizedApplications failed: " << E_POINTER;
    return E_POINTER;
  }

  ScopedComPtr<INetFwAuthorizedApplications> applications;
  HRESULT result = profile_->get_AuthorizedApplications(applications.receive());
  result = Filled(result, applications);
  if (FAILED(result)) {
    LOG_ERROR(kIsAppEnabled) << "get_AuthorizedApplications failed: " << result;
    return result;
  }

  const ScopedBstr image(path.c_str());
  if (!image.get()) {
    LOG_ERROR(kIsAppEnabled) << "SysAllocString failed: " << E_OUTOFMEMORY;
    return E_OUTOFMEMORY;
  }

  // Any failed lookup means that the path is not listed.
  ScopedComPtr<INetFwAuthorizedApplication> application;
  result = applications->Item(image.get(), application.receive());
  if (FAILED(Filled(result, application)))
    return S_OK;

  VARIANT_BOOL value = VARIANT_FALSE;
  result = application->get_Enabled(&value);
  if (FAILED(result)) {
    LOG_ERROR(kIsAppEnabled) << "get_Enabled failed: " << result;
    return result;
  }
  enabled = value != VARIANT_FALSE;
  return result;
}

platform::HRESULT WindowsFirewallManager::addApp(const boost::filesystem::path& path,
                                                 const std::string& name) {
  bool enabled = false;
  HRESULT result = isAppEnabled(path, enabled);
  if (FAILED(result)) {
    LOG_ERROR(kAddApp) << "WindowsFirewallAppIsEnabled failed: " << result;
    return result;
  }
  if (enabled)
    return result;

  // isAppEnabled succeeded, so the profile is open.
  ScopedComPtr<INetFwAuthorizedApplications> applications;
  result = profile_->get_AuthorizedApplications(applications.receive());
  result = Filled(result, applications);
  if (FAILED(result)) {
    LOG_ERROR(kAddApp) << "get_AuthorizedApplications failed: " << result;
    return result;
  }

  ScopedComPtr<INetFwAuthorizedApplication> application;
  result = FirewallComApi::Current().createInstance(
      __uuidof(NetFwAuthorizedApplication), nullptr, CLSCTX_INPROC_SERVER,
      __uuidof(INetFwAuthorizedApplication), application.receiveVoid());
  result = Filled(result, application);
  if (FAILED(result)) {
    LOG_ERROR(kAddApp) << "CoCreateInstance failed: " << result;
    return result;
  }

  const ScopedBstr image(path.c_str());
  if (!image.get()) {
    LOG_ERROR(kAddApp) << "SysAllocString failed: " << E_OUTOFMEMORY;
    return E_OUTOFMEMORY;
  }
  result = application->put_ProcessImageFileName(image.get());
  if (FAILED(result)) {
    LOG_ERROR(kAddApp) << "put_ProcessImageFileName failed: " << result;
    return result;
  }

  // An empty name is refused like a failed allocation: the firewall would list a nameless entry.
  const ScopedBstr display_name(WideFromUtf8(name).c_str());
  if (SysStringLen(display_name.get()) == 0) {
    LOG_ERROR(kAddApp) << "SysAllocString failed: " << E_OUTOFMEMORY;
    return E_OUTOFMEMORY;
  }
  result = application->put_Name(display_name.get());
  if (FAILED(result)) {
    LOG_ERROR(kAddApp) << "put_Name failed: " << result;
    return result;
  }

  // Every other property keeps the firewall's default (enabled, any scope, any IP version).
  result = applications->Add(application.get());
  if (FAILED(result)) {
    LOG_ERROR(kAddApp) << "Add failed: " << result;
    return result;
  }

  result = isAppEnabled(path, enabled);
  if (FAILED(result)) {
    LOG_ERROR(kAddApp) << "WindowsFirewallAppIsEnabled failed: " << result;
    return result;
  }
  if (!enabled) {
    LOG_ERROR(kAddApp)
        << "Could not enable firewall application exception, try running as administrator.";
  }
  return result;
}
