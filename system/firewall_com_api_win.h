#ifndef SYSTEM_FIREWALL_COM_API_WIN_H_
#define SYSTEM_FIREWALL_COM_API_WIN_H_

#include <objbase.h>
#include <oleauto.h>

// The COM runtime functions that WindowsFirewallManager calls itself: creating the firewall's
// objects and making and freeing its BSTR arguments. Everything else the manager reaches through
// the interfaces these objects hand out, so a replacement of this set puts the manager wholly in
// front of other objects; the tests use that to run it against fakes.
//
// The methods keep the contracts of the functions they stand for. The set in use is process-wide;
// the system's own is free-threaded.
class FirewallComApi {
 public:
  virtual ~FirewallComApi() = default;

  // CoCreateInstance.
  virtual HRESULT createInstance(REFCLSID clsid,
                                 IUnknown* outer,
                                 DWORD context,
                                 REFIID iid,
                                 void** object) = 0;
  // SysAllocString: a new BSTR holding `text`, or null when there is no memory.
  virtual BSTR allocString(const OLECHAR* text) = 0;
  // SysFreeString of a BSTR that allocString made.
  virtual void freeString(BSTR text) = 0;

  // The set in use: the system's, unless a test has put another in its place.
  static FirewallComApi& Current();

  // Puts `api` in the system's place until the next call; null brings the system's back. Returns
  // the replacement that was in use, or null. For tests: call it only while no firewall call runs
  // on any thread, and free no string of one set through another.
  static FirewallComApi* ReplaceForTesting(FirewallComApi* api);
};

#endif  // SYSTEM_FIREWALL_COM_API_WIN_H_
