/*
 * Loads the collector module and forwards section marks through a table that the module fills. The
 * virtual calls made by load() and unload() reach this class's overrides, since they run in its
 * own constructor and destructor.
 */
#include "diagnostics/capi_loader.h"

CAPILoader& CAPILoader::instance() {
  static CAPILoader loader;
  return loader;
}

CAPILoader::CAPILoader() {
  load();
  if (initialize_)
    initialize_(function_table_);
}

CAPILoader::~CAPILoader() {
  unload();
}

void CAPILoader::markSection(const char* name, bool begin) const {
  auto section = reinterpret_cast<SectionFunction>(function_table_[begin ? 1 : 2]);
  if (section)
    section(name);
}

void CAPILoader::resolveFunctions() {
  initialize_ = reinterpret_cast<InitializeFunction>(symbol("CAPIInitilizeGlobal"));
}

void CAPILoader::clearFunctions() {}

std::string CAPILoader::moduleName() const {
  return "collector";
}
