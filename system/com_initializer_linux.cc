/*
 * Initialises the firewall thread and keeps the result, so that the destructor undoes it only
 * after a success.
 */
#include "system/com_initializer.h"

#include "diagnostics/log_record.h"
#include "platform/firewall_store.h"

COMInitializer::~COMInitializer() {
  if (initialized_ && !platform::Failed(result_))
    platform::UninitializeFirewallThread();
}

platform::HRESULT COMInitializer::init() {
  result_ = platform::InitializeFirewallThread();
  initialized_ = true;
  // A changed-mode failure is returned without a log entry.
  if (platform::Failed(result_) && result_ != platform::kRpcEChangedMode)
    LOG_ERROR("COMInitializer::init") << "CoInitializeEx failed: " << result_;
  return result_;
}
