/*
 * Forwards log text through function pointers looked up by name in the logging module; a pointer
 * left null turns its call into a no-op.
 */
#include "diagnostics/logapi_loader.h"

LOGAPILoader& LOGAPILoader::instance() {
  static LOGAPILoader loader;
  return loader;
}

LOGAPILoader::LOGAPILoader() {
  // Called from this constructor because virtual calls made during BaseLoader's construction would
  // not reach the overrides below.
  load();
}

LOGAPILoader::~LOGAPILoader() {
  unload();
}

void LOGAPILoader::push(const char* text) const {
  if (push_)
    push_(text);
}

void LOGAPILoader::printTitle(const char* text) const {
  if (print_title_)
    print_title_(text);
}

void LOGAPILoader::resolveFunctions() {
  push_ = reinterpret_cast<TextFunction>(symbol("LOGAPIPush"));
  flush_all_ = reinterpret_cast<VoidFunction>(symbol("LOGAPIFlushAll"));
  abort_ = reinterpret_cast<VoidFunction>(symbol("LOGAPIAbort"));
  print_title_ = reinterpret_cast<TextFunction>(symbol("LOGAPIPrintTitle"));
}

void LOGAPILoader::clearFunctions() {
  push_ = nullptr;
  flush_all_ = nullptr;
  abort_ = nullptr;
  print_title_ = nullptr;
}

std::string LOGAPILoader::moduleName() const {
  return "logging";
}
