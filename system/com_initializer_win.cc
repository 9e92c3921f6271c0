#include "system/com_initializer.h"

#include <objbase.h>

#include "diagnostics/log_record.h"

COMInitializer::~COMInitializer() {
  // Each successful CoInitializeEx, S_FALSE (already initialised the same way) included, needs
  // its own CoUninitialize; a failed one must not be matched, or it would undo someone else's.
  if (initialized_ && SUCCEEDED(result_))
    CoUninitialize();
}

platform::HRESULT COMInitializer::init() {
  result_ = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  initialized_ = true;
  if (FAILED(result_) && result_ != RPC_E_CHANGED_MODE)
    LOG_ERROR("COMInitializer::init") << "CoInitializeEx failed: " << result_;
  return result_;
}
