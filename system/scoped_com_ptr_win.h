#ifndef SYSTEM_SCOPED_COM_PTR_WIN_H_
#define SYSTEM_SCOPED_COM_PTR_WIN_H_

#include <utility>

// Owns one reference to a COM interface and releases it on destruction. Needs the interface
// complete only where a reference is released, so a header may hold one of a forward-declared
// interface. Not thread-safe; the object it refers to has its own rules.
template <typename Interface>
class ScopedComPtr {
 public:
  ScopedComPtr() = default;
  ~ScopedComPtr() { reset(); }

  ScopedComPtr(const ScopedComPtr&) = delete;
  ScopedComPtr& operator=(const ScopedComPtr&) = delete;

  Interface* get() const { return pointer_; }
  Interface* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

  // Releases the reference held, if any.
  void reset() {
    if (Interface* pointer = std::exchange(pointer_, nullptr))
      pointer->Release();
  }

  // For an out parameter that receives a new reference: releases the one held and returns the
  // emptied slot.
  Interface** receive() {
    reset();
    return &pointer_;
  }
  // The same for the untyped out parameter of CoCreateInstance and QueryInterface.
  void** receiveVoid() { return reinterpret_cast<void**>(receive()); }

 private:
  Interface* pointer_ = nullptr;
};

#endif  // SYSTEM_SCOPED_COM_PTR_WIN_H_
