/*
 * Answers the COM calls of code that manages authorised applications from objects held in memory.
 * FakeFirewall puts itself in place of the current FirewallComApi; createInstance then gives out a
 * manager, from which policy, profile, application list and entries are reached by pointers wired
 * up in the constructor. The fake objects hold little state: they report each working call to
 * FakeFirewall::enter, which logs it and picks the fault that applies, and the list reads and
 * writes its entries through find and add. FakeFirewall owns every object until its own
 * destruction, so reference counts here only measure what the caller holds and never delete
 * anything.
 */
#include "tests/system/fake_firewall_com_win.h"

#include <ostream>
#include <utility>

#include <gtest/gtest.h>

// The fake objects. Each implements one interface of <netfw.h> over the FakeFirewall that made it:
// the methods WindowsFirewallManager calls do their work, every other method fails the test.

class FakeCounted {
 public:
  // The firewall deletes its objects through this base, and COM interfaces declare no virtual
  // destructor, so this one has to be virtual.
  virtual ~FakeCounted() = default;

  virtual const char* interfaceName() const = 0;
  // References handed out and not yet released.
  virtual ULONG handedOut() const = 0;
  // Lets createInstance ask for an interface without knowing which COM interface the object
  // implements.
  virtual HRESULT queryInterface(REFIID iid, void** object) = 0;
};

namespace {

// The answer for a path that has no entry in the list. HandOut gives it whenever there is no
// object to hand out.
HRESULT NotFound() {
  return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}

// The length comes from the BSTR itself, so embedded NULs survive. A null BSTR counts as an empty
// string, as is the COM convention.
std::wstring TextOf(BSTR text) {
  return text ? std::wstring(text, SysStringLen(text)) : std::wstring();
}

// The code a call returns: the fault's, or S_OK.
HRESULT CodeOf(const FakeFault* fault) {
  return fault ? fault->code : S_OK;
}

// IUnknown with a reference of the object's own, and IDispatch, which the manager has no use for.
template <typename Interface>
class FakeObject : public Interface, public FakeCounted {
 public:
  // Both pointers are kept as given: the firewall must outlive the object, and the name has to be
  // a string that lasts, such as a literal.
  FakeObject(FakeFirewall* firewall, const char* name) : firewall_(firewall), name_(name) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object)
      return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) || iid == __uuidof(Interface)) {
      *object = static_cast<Interface*>(this);
      // The caller receives a reference of its own, as COM requires. On a new object the count
      // goes from 1 to 2, so handedOut() becomes 1.
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The last reference belongs to the firewall and cannot be released by a caller. The count
    // stays at 1, so one release too many does not upset later sums: handedOut() is unsigned and
    // would wrap round if the count fell to 0.
    if (references_ <= 1) {
      ADD_FAILURE() << name_ << " released more often than it was referenced";
      return references_;
    }
    return --references_;
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override {
    return unexpected("GetTypeInfoCount");
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override {
    return unexpected("GetTypeInfo");
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return unexpected("GetIDsOfNames");
  }
  HRESULT STDMETHODCALLTYPE
  Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return unexpected("Invoke");
  }

  const char* interfaceName() const override { return name_; }
  // The object's own reference is left out: a count of 3 means that the caller still owes two
  // releases.
  ULONG handedOut() const override { return references_ - 1; }
  HRESULT queryInterface(REFIID iid, void** object) override { return QueryInterface(iid, object); }

 protected:
  // The failure does not stop the test; the caller gets E_NOTIMPL and runs on. Such a call
  // bypasses FakeFirewall::enter, so it does not show up among the recorded calls.
  HRESULT unexpected(const char* method) const {
    ADD_FAILURE() << "unexpected call " << name_ << "::" << method;
    return E_NOTIMPL;
  }

  // Hands out `object` through `out` unless the fault says otherwise. COM leaves an out pointer
  // null on failure.
  template <typename Out, typename Object>
  static HRESULT HandOut(const FakeFault* fault, Object* object, Out** out) {
    *out = nullptr;
    // A missing object comes before any fault: an Item call for an unknown path answers "not
    // found" even when a fault was set for that very call.
    if (!object)
      return NotFound();
    const HRESULT code = CodeOf(fault);
    // With a fault of S_OK and no_object the caller sees success and a null pointer. With S_FALSE
    // alone it gets the object, and S_FALSE is returned at the end.
    if (FAILED(code) || (fault && fault->no_object))
      return code;
    object->AddRef();
    *out = object;
    return code;
  }

  FakeFirewall* const firewall_;

 private:
  const char* const name_;
  ULONG references_ = 1;
};

}  // namespace

// Declared outside the unnamed namespace because the header names this type in FakeFirewall. One
// class serves both for entries of the list and for applications the caller has just created; only
// those in entries_ can be found by path.
class FakeApplication final : public FakeObject<INetFwAuthorizedApplication> {
 public:
  explicit FakeApplication(FakeFirewall* firewall)
      : FakeObject(firewall, "INetFwAuthorizedApplication") {}

  // A new application object has the firewall's defaults: no name or path, enabled.
  FakeEntry entry;

  HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override {
    // The log gets the argument as a NUL-terminated string, while TextOf stores the BSTR's full
    // length. A failing fault returns before the assignment, so the entry keeps its old value.
    const FakeFault* fault = firewall_->enter(*this, "put_Name", name);
    if (FAILED(CodeOf(fault)))
      return CodeOf(fault);
    entry.name = TextOf(name);
    return CodeOf(fault);
  }
  HRESULT STDMETHODCALLTYPE put_ProcessImageFileName(BSTR path) override {
    const FakeFault* fault = firewall_->enter(*this, "put_ProcessImageFileName", path);
    if (FAILED(CodeOf(fault)))
      return CodeOf(fault);
    entry.path = TextOf(path);
    return CodeOf(fault);
  }
  HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL* enabled) override {
    // Entering comes before the check of the out pointer, so a call with a null pointer is still
    // recorded and counted.
    const FakeFault* fault = firewall_->enter(*this, "get_Enabled");
    if (!enabled)
      return E_POINTER;
    // A failing call leaves a true value behind, so that a caller that reads it anyway shows up.
    *enabled = FAILED(CodeOf(fault)) ? VARIANT_TRUE : entry.enabled;
    return CodeOf(fault);
  }

  HRESULT STDMETHODCALLTYPE get_Name(BSTR*) override { return unexpected("get_Name"); }
  HRESULT STDMETHODCALLTYPE get_ProcessImageFileName(BSTR*) override {
    return unexpected("get_ProcessImageFileName");
  }
  HRESULT STDMETHODCALLTYPE get_IpVersion(NET_FW_IP_VERSION*) override {
    return unexpected("get_IpVersion");
  }
  HRESULT STDMETHODCALLTYPE put_IpVersion(NET_FW_IP_VERSION) override {
    return unexpected("put_IpVersion");
  }
  HRESULT STDMETHODCALLTYPE get_Scope(NET_FW_SCOPE*) override { return unexpected("get_Scope"); }
  HRESULT STDMETHODCALLTYPE put_Scope(NET_FW_SCOPE) override { return unexpected("put_Scope"); }
  HRESULT STDMETHODCALLTYPE get_RemoteAddresses(BSTR*) override {
    return unexpected("get_RemoteAddresses");
  }
  HRESULT STDMETHODCALLTYPE put_RemoteAddresses(BSTR) override {
    return unexpected("put_RemoteAddresses");
  }
  HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL) override { return unexpected("put_Enabled"); }
};

namespace {

// Keeps no list of its own: lookups and additions go to the firewall's entries_, so entries set up
// by the test and those added through COM are seen alike.
class FakeApplications final : public FakeObject<INetFwAuthorizedApplications> {
 public:
  explicit FakeApplications(FakeFirewall* firewall)
      : FakeObject(firewall, "INetFwAuthorizedApplications") {}

  HRESULT STDMETHODCALLTYPE Item(BSTR path, INetFwAuthorizedApplication** application) override {
    const FakeFault* fault = firewall_->enter(*this, "Item", path);
    if (!application)
      return E_POINTER;
    return HandOut(fault, firewall_->find(TextOf(path)), application);
  }
  HRESULT STDMETHODCALLTYPE Add(INetFwAuthorizedApplication* application) override {
    // The cast reaches the entry behind the interface. It gives null for a null pointer as well as
    // for a foreign object, and both end in E_INVALIDARG and a test failure.
    auto* added = dynamic_cast<FakeApplication*>(application);
    const FakeFault* fault =
        firewall_->enter(*this, "Add", added ? added->entry.path.c_str() : L"<not a fake>");
    if (!added) {
      ADD_FAILURE() << "Add of an application the fake did not make";
      return E_INVALIDARG;
    }
    if (FAILED(CodeOf(fault)))
      return CodeOf(fault);
    // Only the entry's values are copied. The caller's object does not join the list, so changing
    // it later has no effect there, and its references remain the caller's to release.
    firewall_->add(*added);
    return CodeOf(fault);
  }

  HRESULT STDMETHODCALLTYPE get_Count(LONG*) override { return unexpected("get_Count"); }
  HRESULT STDMETHODCALLTYPE Remove(BSTR) override { return unexpected("Remove"); }
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown**) override { return unexpected("get__NewEnum"); }
};

// Like the policy and the manager below, it points to the next object inward without owning it or
// counting a reference. Each call hands out that same object, so repeated calls add up in its one
// count.
class FakeProfile final : public FakeObject<INetFwProfile> {
 public:
  FakeProfile(FakeFirewall* firewall, FakeApplications* applications)
      : FakeObject(firewall, "INetFwProfile"), applications_(applications) {}

  HRESULT STDMETHODCALLTYPE
  get_AuthorizedApplications(INetFwAuthorizedApplications** applications) override {
    const FakeFault* fault = firewall_->enter(*this, "get_AuthorizedApplications");
    if (!applications)
      return E_POINTER;
    return HandOut(fault, applications_, applications);
  }

  HRESULT STDMETHODCALLTYPE get_Type(NET_FW_PROFILE_TYPE*) override {
    return unexpected("get_Type");
  }
  HRESULT STDMETHODCALLTYPE get_FirewallEnabled(VARIANT_BOOL*) override {
    return unexpected("get_FirewallEnabled");
  }
  HRESULT STDMETHODCALLTYPE put_FirewallEnabled(VARIANT_BOOL) override {
    return unexpected("put_FirewallEnabled");
  }
  HRESULT STDMETHODCALLTYPE get_ExceptionsNotAllowed(VARIANT_BOOL*) override {
    return unexpected("get_ExceptionsNotAllowed");
  }
  HRESULT STDMETHODCALLTYPE put_ExceptionsNotAllowed(VARIANT_BOOL) override {
    return unexpected("put_ExceptionsNotAllowed");
  }
  HRESULT STDMETHODCALLTYPE get_NotificationsDisabled(VARIANT_BOOL*) override {
    return unexpected("get_NotificationsDisabled");
  }
  HRESULT STDMETHODCALLTYPE put_NotificationsDisabled(VARIANT_BOOL) override {
    return unexpected("put_NotificationsDisabled");
  }
  HRESULT STDMETHODCALLTYPE
  get_UnicastResponsesToMulticastBroadcastDisabled(VARIANT_BOOL*) override {
    return unexpected("get_UnicastResponsesToMulticastBroadcastDisabled");
  }
  HRESULT STDMETHODCALLTYPE
  put_UnicastResponsesToMulticastBroadcastDisabled(VARIANT_BOOL) override {
    return unexpected("put_UnicastResponsesToMulticastBroadcastDisabled");
  }
  HRESULT STDMETHODCALLTYPE get_RemoteAdminSettings(INetFwRemoteAdminSettings**) override {
    return unexpected("get_RemoteAdminSettings");
  }
  HRESULT STDMETHODCALLTYPE get_IcmpSettings(INetFwIcmpSettings**) override {
    return unexpected("get_IcmpSettings");
  }
  HRESULT STDMETHODCALLTYPE get_GloballyOpenPorts(INetFwOpenPorts**) override {
    return unexpected("get_GloballyOpenPorts");
  }
  HRESULT STDMETHODCALLTYPE get_Services(INetFwServices**) override {
    return unexpected("get_Services");
  }

 private:
  FakeApplications* const applications_;
};

class FakePolicy final : public FakeObject<INetFwPolicy> {
 public:
  FakePolicy(FakeFirewall* firewall, FakeProfile* profile)
      : FakeObject(firewall, "INetFwPolicy"), profile_(profile) {}

  HRESULT STDMETHODCALLTYPE get_CurrentProfile(INetFwProfile** profile) override {
    const FakeFault* fault = firewall_->enter(*this, "get_CurrentProfile");
    if (!profile)
      return E_POINTER;
    return HandOut(fault, profile_, profile);
  }
  HRESULT STDMETHODCALLTYPE GetProfileByType(NET_FW_PROFILE_TYPE, INetFwProfile**) override {
    return unexpected("GetProfileByType");
  }

 private:
  FakeProfile* const profile_;
};

class FakeManager final : public FakeObject<INetFwMgr> {
 public:
  FakeManager(FakeFirewall* firewall, FakePolicy* policy)
      : FakeObject(firewall, "INetFwMgr"), policy_(policy) {}

  HRESULT STDMETHODCALLTYPE get_LocalPolicy(INetFwPolicy** policy) override {
    const FakeFault* fault = firewall_->enter(*this, "get_LocalPolicy");
    if (!policy)
      return E_POINTER;
    return HandOut(fault, policy_, policy);
  }

  HRESULT STDMETHODCALLTYPE get_CurrentProfileType(NET_FW_PROFILE_TYPE*) override {
    return unexpected("get_CurrentProfileType");
  }
  HRESULT STDMETHODCALLTYPE RestoreDefaults() override { return unexpected("RestoreDefaults"); }
  HRESULT STDMETHODCALLTYPE IsPortAllowed(BSTR,
                                          NET_FW_IP_VERSION,
                                          LONG,
                                          BSTR,
                                          NET_FW_IP_PROTOCOL,
                                          VARIANT*,
                                          VARIANT*) override {
    return unexpected("IsPortAllowed");
  }
  HRESULT STDMETHODCALLTYPE
  IsIcmpTypeAllowed(NET_FW_IP_VERSION, BSTR, BYTE, VARIANT*, VARIANT*) override {
    return unexpected("IsIcmpTypeAllowed");
  }

 private:
  FakePolicy* const policy_;
};

}  // namespace

// GoogleTest picks this up to print entries when a comparison fails. The flag appears as a number:
// -1 for VARIANT_TRUE, 0 for VARIANT_FALSE.
void PrintTo(const FakeEntry& entry, std::ostream* out) {
  *out << "{" << Utf8(entry.path) << ", " << Utf8(entry.name) << ", " << entry.enabled << "}";
}

std::string Utf8(const std::wstring& text) {
  // WideCharToMultiByte fails for a length of 0, so empty text is answered here.
  if (text.empty())
    return std::string();
  const int length = static_cast<int>(text.size());
  // The first call only measures. Because the length is passed explicitly, the size includes no
  // terminator: a single "é" is one UTF-16 unit and gives 2 bytes. A failed measurement gives 0
  // and thus an empty string.
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(size > 0 ? size : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

// Suits objects that need only the firewall to be built. The result stays valid for the firewall's
// lifetime, since objects_ holds pointers and its growth does not move the objects.
template <typename Object>
Object* FakeFirewall::make() {
  auto object = std::make_unique<Object>(this);
  Object* made = object.get();
  objects_.push_back(std::move(object));
  return made;
}

FakeFirewall::FakeFirewall() : replaced_(FirewallComApi::ReplaceForTesting(this)) {
  // Built from the inside out, because each object takes a pointer to the one it hands out.
  auto applications = std::make_unique<FakeApplications>(this);
  auto profile = std::make_unique<FakeProfile>(this, applications.get());
  auto policy = std::make_unique<FakePolicy>(this, profile.get());
  auto manager = std::make_unique<FakeManager>(this, policy.get());
  manager_ = manager.get();
  // Stored from the outside in, which is also the order in which outstanding() lists them. The raw
  // pointer above has to be taken before this move empties the unique_ptr.
  objects_.push_back(std::move(manager));
  objects_.push_back(std::move(policy));
  objects_.push_back(std::move(profile));
  objects_.push_back(std::move(applications));
}

FakeFirewall::~FakeFirewall() {
  // Puts back what the constructor replaced, so fakes that overlap must be destroyed in the
  // reverse order of their construction. Strings the caller never freed are released afterwards.
  FirewallComApi::ReplaceForTesting(replaced_);
  for (BSTR text : strings_)
    SysFreeString(text);
}

// Does not look for an entry with the same path; add() does that first. With duplicates, find()
// returns the one added earliest. The new object has no reference handed out, so it does not
// appear in outstanding().
void FakeFirewall::addEntry(const FakeEntry& entry) {
  FakeApplication* application = make<FakeApplication>();
  application->entry = entry;
  entries_.push_back(application);
}

void FakeFirewall::addFault(const FakeFault& fault) {
  faults_.push_back(fault);
}

// The faults stay in place while the counts restart, so a fault for occurrence 1 that has already
// struck will strike again at the next call of that name.
std::vector<std::string> FakeFirewall::takeCalls() {
  call_counts_.clear();
  return std::exchange(calls_, {});
}

std::vector<FakeEntry> FakeFirewall::entries() const {
  std::vector<FakeEntry> entries;
  for (const FakeApplication* application : entries_)
    entries.push_back(application->entry);
  return entries;
}

// Two unreleased references to the profile give "INetFwProfile x2". Objects come first, in order
// of creation, then strings in the order of their addresses, which a test should not rely on.
std::vector<std::string> FakeFirewall::outstanding() const {
  std::vector<std::string> held;
  for (const auto& object : objects_) {
    if (object->handedOut() > 0)
      held.push_back(std::string(object->interfaceName()) + " x" +
                     std::to_string(object->handedOut()));
  }
  for (BSTR text : strings_)
    held.push_back("BSTR " + Utf8(TextOf(text)));
  return held;
}

HRESULT FakeFirewall::createInstance(REFCLSID clsid,
                                     IUnknown* outer,
                                     DWORD context,
                                     REFIID iid,
                                     void** object) {
  const bool manager = clsid == __uuidof(NetFwMgr);
  const bool application = clsid == __uuidof(NetFwAuthorizedApplication);
  const char* class_name = manager ? "NetFwMgr" : application ? "NetFwAuthorizedApplication" : "?";
  calls_.push_back(std::string("CoCreateInstance ") + class_name);
  const FakeFault* fault = nullptr;
  // Both classes share one count, under the bare name without the class. If the manager is created
  // first and an application second, a fault for the application needs occurrence 2.
  const int occurrence = ++call_counts_["CoCreateInstance"];
  // The loop runs to the end, so of several faults for the same occurrence the last one added
  // wins; enter() takes the first.
  for (const FakeFault& candidate : faults_) {
    if (candidate.call == "CoCreateInstance" && candidate.occurrence == occurrence)
      fault = &candidate;
  }

  if (!object)
    return E_POINTER;
  *object = nullptr;
  // What COM itself answers for these arguments: both classes are in-process servers that cannot
  // be aggregated.
  if (!manager && !application)
    return REGDB_E_CLASSNOTREG;
  if (outer)
    return CLASS_E_NOAGGREGATION;
  if (!(context & CLSCTX_INPROC_SERVER))
    return REGDB_E_CLASSNOTREG;
  if (FAILED(CodeOf(fault)))
    return CodeOf(fault);
  if (fault && fault->no_object)
    return CodeOf(fault);
  // The manager is one shared object, while each application is new. Should the interface asked
  // for not exist, the new application stays in objects_ with nothing handed out.
  FakeCounted* created = manager ? manager_ : make<FakeApplication>();
  // This adds the caller's reference. A failure here takes precedence over the fault's code;
  // otherwise a success code such as S_FALSE is passed on with the object.
  const HRESULT result = created->queryInterface(iid, object);
  return FAILED(result) ? result : CodeOf(fault);
}

BSTR FakeFirewall::allocString(const OLECHAR* text) {
  calls_.push_back("SysAllocString " + Utf8(text ? text : L""));
  const int occurrence = ++call_counts_["SysAllocString"];
  for (const FakeFault& fault : faults_) {
    if (fault.call == "SysAllocString" && fault.occurrence == occurrence)
      return nullptr;
  }
  BSTR made = SysAllocString(text);
  // SysAllocString returns null for null text, and a null result must not be tracked as a live
  // string.
  if (made)
    strings_.insert(made);
  return made;
}

void FakeFirewall::freeString(BSTR text) {
  // Stricter than the system's function, which accepts null: null, a string freed before and one
  // that allocString did not make all fail the test. Returning here keeps such a pointer from
  // reaching SysFreeString.
  if (strings_.erase(text) == 0) {
    ADD_FAILURE() << "SysFreeString of a BSTR that is not live";
    return;
  }
  SysFreeString(text);
}

// The fake methods call this first. The result points into faults_, so it holds only until the
// next addFault; they use it before they return.
const FakeFault* FakeFirewall::enter(const FakeCounted& object,
                                     const std::string& call,
                                     const wchar_t* argument) {
  // A released object still exists, so the misuse can be reported and the call carries on normally
  // instead of touching freed memory.
  if (object.handedOut() == 0)
    ADD_FAILURE() << call << " on an " << object.interfaceName() << " the caller has released";
  // A null argument leaves the bare name, while an empty string leaves the name and a trailing
  // space. Faults are matched by name alone, whatever the argument.
  calls_.push_back(argument ? call + " " + Utf8(argument) : call);
  const int occurrence = ++call_counts_[call];
  for (const FakeFault& fault : faults_) {
    if (fault.call == call && fault.occurrence == occurrence)
      return &fault;
  }
  return nullptr;
}

// Paths must match exactly, including upper and lower case.
FakeApplication* FakeFirewall::find(const std::wstring& path) const {
  for (FakeApplication* application : entries_) {
    if (application->entry.path == path)
      return application;
  }
  return nullptr;
}

void FakeFirewall::add(const FakeApplication& application) {
  FakeEntry entry = application.entry;
  if (keep_added_disabled_)
    entry.enabled = VARIANT_FALSE;
  // The entry changes in place: it keeps its position in entries(), and a caller that already
  // holds the object sees the new values.
  if (FakeApplication* existing = find(entry.path)) {
    existing->entry = entry;
    return;
  }
  addEntry(entry);
}
