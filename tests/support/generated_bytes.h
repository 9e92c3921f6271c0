#ifndef TESTS_SUPPORT_GENERATED_BYTES_H_
#define TESTS_SUPPORT_GENERATED_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <string>

// `size` bytes that do not compress, the same for the same seed on every machine.
std::string RandomBytes(uint32_t seed, size_t size);

// `text` gzip-coded at zlib's `level` (1 to 9), as a server sends a gzip-coded body.
std::string Gzipped(const std::string& text, int level = 1);

#endif  // TESTS_SUPPORT_GENERATED_BYTES_H_
