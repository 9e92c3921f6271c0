/*
 * Makes test data in memory: reproducible noise from a seeded generator, and gzip streams packed
 * by zlib in one pass.
 */
#include "tests/support/generated_bytes.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

std::string RandomBytes(uint32_t seed, size_t size) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  // The standard fixes mt19937's output, unlike a distribution's; each byte keeps the low 8 bits
  // of one draw.
  for (char& byte : bytes)
    byte = static_cast<char>(generator());
  return bytes;
}

std::string Gzipped(const std::string& text, int level) {
  z_stream stream{};
  // 15 bits of window, plus 16 for a gzip header and trailer.
  EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
  // Worst-case size for the settings above, so a single Z_FINISH call can complete the stream; the
  // unused tail is cut afterwards.
  std::string packed(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(packed.data());
  stream.avail_out = static_cast<uInt>(packed.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  return packed;
}
