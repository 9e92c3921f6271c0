#ifndef DIAGNOSTICS_CAPI_LOADER_H_
#define DIAGNOSTICS_CAPI_LOADER_H_

#include "diagnostics/base_loader.h"

// The process-wide loader of the collector module "collector", which receives begin and end marks
// around timed sections. Created at the first buffer swap and used only by the render thread.
class CAPILoader : public BaseLoader {
 public:
  // Slot 1 begins a section, slot 2 ends it; the other slots are the module's own.
  static constexpr int kFunctionTableSize = 7;
  using SectionFunction = void (*)(const char*);
  using InitializeFunction = void (*)(void** function_table);

  static CAPILoader& instance();

  // Loads the module and, when it exports "CAPIInitilizeGlobal", lets it fill the table once.
  CAPILoader();
  ~CAPILoader() override;

  // Calls slot 1 (begin) or slot 2 (end) with `name`; a null slot is skipped.
  void markSection(const char* name, bool begin) const;

 protected:
  void resolveFunctions() override;
  void clearFunctions() override;
  std::string moduleName() const override;

 private:
  InitializeFunction initialize_ = nullptr;
  void* function_table_[kFunctionTableSize] = {};
};

#endif  // DIAGNOSTICS_CAPI_LOADER_H_
