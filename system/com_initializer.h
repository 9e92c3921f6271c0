#ifndef SYSTEM_COM_INITIALIZER_H_
#define SYSTEM_COM_INITIALIZER_H_

#include "platform/hresult.h"

// Prepares the calling thread for the firewall interface for the guard's lifetime, and undoes
// that on destruction when init succeeded. On Windows that is COM as a single-threaded apartment;
// on Linux there is nothing to prepare and init always succeeds. One thread: the one that
// constructs it calls init (at most once) and destroys it.
class COMInitializer {
 public:
  COMInitializer() = default;
  ~COMInitializer();

  COMInitializer(const COMInitializer&) = delete;
  COMInitializer& operator=(const COMInitializer&) = delete;

  // Sets the thread up and returns the result, which the guard keeps. Logs failures other than
  // kRpcEChangedMode (the thread was already set up differently; it is then left as it was).
  platform::HRESULT init();

  platform::HRESULT result() const { return result_; }

 private:
  platform::HRESULT result_ = platform::kSOk;
  // A guard whose init never ran has nothing to undo.
  bool initialized_ = false;
};

#endif  // SYSTEM_COM_INITIALIZER_H_
