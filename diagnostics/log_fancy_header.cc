/*
 * Streams the product name into a title record, then version and build configuration into another.
 */
#include "diagnostics/log_fancy_header.h"

#include "diagnostics/log_record.h"
#include "diagnostics/version.h"

void LogFancyHeader(const std::string& product_name) {
  LOG_TITLE() << product_name;
  LOG_INFO("LogFancyHeader") << "app version is: " << kVersionString << " " << kBuildConfiguration;
}
