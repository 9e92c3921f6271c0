#ifndef TESTS_SYSTEM_FAKE_FIREWALL_COM_WIN_H_
#define TESTS_SYSTEM_FAKE_FIREWALL_COM_WIN_H_

#include <windows.h>

#include <netfw.h>

#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "system/firewall_com_api_win.h"

// One authorised application of the fake firewall.
struct FakeEntry {
  std::wstring path;
  std::wstring name;
  VARIANT_BOOL enabled = VARIANT_TRUE;

  bool operator==(const FakeEntry&) const = default;
};

void PrintTo(const FakeEntry& entry, std::ostream* out);

// Changes the outcome of one call of the fake firewall.
struct FakeFault {
  // The call's name as recorded, without its argument: "get_AuthorizedApplications".
  std::string call;
  // Which call of that name it hits: 1 is the first.
  int occurrence = 1;
  // A failure code makes the call do nothing but return it. A success code lets the call do its
  // work and return that code, except that with `no_object` it hands out no object. For
  // "SysAllocString" any fault means a null result.
  HRESULT code = E_FAIL;
  bool no_object = false;
};

class FakeCounted;
class FakeApplication;

// A Windows Firewall in memory, in place of the system's FirewallComApi for its lifetime.
// CoCreateInstance gives its manager (NetFwMgr) or a new application (NetFwAuthorizedApplication),
// and from the manager its policy, current profile, list of authorised applications and their
// entries are reached as the real objects are. Add copies the new application into the list,
// replacing an entry for the same path. BSTRs are the system's, counted.
//
// Every call is recorded in order as "name" or "name argument" (strings as UTF-8). Each object
// keeps a reference of its own, so a count above it is a reference handed out and not released;
// releasing more often than referencing, using an object after releasing it, and any call that
// WindowsFirewallManager has no business making fail the test. One thread at a time: the test's,
// or one that the test hands the firewall calls to and waits for (the pool worker of a whole run),
// with the fake made before that thread starts them and destroyed after it has finished.
class FakeFirewall : public FirewallComApi {
 public:
  FakeFirewall();
  ~FakeFirewall() override;

  FakeFirewall(const FakeFirewall&) = delete;
  FakeFirewall& operator=(const FakeFirewall&) = delete;

  void addEntry(const FakeEntry& entry);
  void addFault(const FakeFault& fault);
  // Applications added stay disabled, as under a policy that allows no exceptions.
  void keepAddedEntriesDisabled() { keep_added_disabled_ = true; }

  // The calls since construction or the last take. A fault's occurrence counts from there too.
  std::vector<std::string> takeCalls();
  std::vector<FakeEntry> entries() const;
  // What is still held: "<interface>: <n> reference(s)" for every object with references handed
  // out and not released, and "BSTR <text>" for every string not freed. Empty when all is back.
  std::vector<std::string> outstanding() const;

  // FirewallComApi:
  HRESULT createInstance(REFCLSID clsid,
                         IUnknown* outer,
                         DWORD context,
                         REFIID iid,
                         void** object) override;
  BSTR allocString(const OLECHAR* text) override;
  void freeString(BSTR text) override;

  // For the fake objects. Records a call on `object` and returns the fault that hits it, if any.
  const FakeFault* enter(const FakeCounted& object,
                         const std::string& call,
                         const wchar_t* argument = nullptr);
  FakeApplication* find(const std::wstring& path) const;
  void add(const FakeApplication& application);

 private:
  template <typename Object>
  Object* make();

  FirewallComApi* const replaced_;
  std::vector<std::unique_ptr<FakeCounted>> objects_;
  FakeCounted* manager_ = nullptr;
  std::vector<FakeApplication*> entries_;
  std::vector<std::string> calls_;
  std::map<std::string, int> call_counts_;
  std::vector<FakeFault> faults_;
  std::set<BSTR> strings_;
  bool keep_added_disabled_ = false;
};

// UTF-16 to UTF-8, for records and messages.
std::string Utf8(const std::wstring& text);

#endif  // TESTS_SYSTEM_FAKE_FIREWALL_COM_WIN_H_
