#ifndef DIAGNOSTICS_LOGAPI_LOADER_H_
#define DIAGNOSTICS_LOGAPI_LOADER_H_

#include "diagnostics/base_loader.h"

// The process-wide loader of the logging module "logging". Created by the first log record (on the
// main thread, before other threads exist) and only read afterwards, from any thread; unloads the
// module at static destruction.
class LOGAPILoader : public BaseLoader {
 public:
  using TextFunction = void (*)(const char*);
  using VoidFunction = void (*)();

  static LOGAPILoader& instance();

  LOGAPILoader();
  ~LOGAPILoader() override;

  // Each calls the module's export when it was found; otherwise does nothing.
  void push(const char* text) const;
  void printTitle(const char* text) const;

 protected:
  void resolveFunctions() override;
  void clearFunctions() override;
  std::string moduleName() const override;

 private:
  TextFunction push_ = nullptr;
  VoidFunction flush_all_ = nullptr;  // resolved, never called
  VoidFunction abort_ = nullptr;      // resolved, never called
  TextFunction print_title_ = nullptr;
};

#endif  // DIAGNOSTICS_LOGAPI_LOADER_H_
