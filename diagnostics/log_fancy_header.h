#ifndef DIAGNOSTICS_LOG_FANCY_HEADER_H_
#define DIAGNOSTICS_LOG_FANCY_HEADER_H_

#include <string>

// Writes the log header: a title record with the product name, then the version record.
void LogFancyHeader(const std::string& product_name);

#endif  // DIAGNOSTICS_LOG_FANCY_HEADER_H_
