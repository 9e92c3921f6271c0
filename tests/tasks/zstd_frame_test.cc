#include "updater/tasks/zstd_frame.h"

// ZSTD_frameHeaderSize is in zstd's advanced API.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using updater::tasks::DecodeZstdFrame;
using updater::tasks::ReadZstdFrameHeader;
using updater::tasks::ZstdFrameHeader;

using Bytes = std::vector<uint8_t>;

Bytes RandomBytes(uint32_t seed, size_t size) {
  std::mt19937 generator(seed);
  Bytes bytes(size);
  for (uint8_t& byte : bytes)
    byte = static_cast<uint8_t>(generator());
  return bytes;
}

// `content` compressed as the publisher does, with `prefix` as its reference when not empty.
Bytes Compress(const Bytes& content, const Bytes& prefix = {}) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 3);
  ZSTD_CCtx_setParameter(context, ZSTD_c_enableLongDistanceMatching, 1);
  if (!prefix.empty())
    ZSTD_CCtx_refPrefix(context, prefix.data(), prefix.size());
  Bytes frame(ZSTD_compressBound(content.size()));
  const size_t size =
      ZSTD_compress2(context, frame.data(), frame.size(), content.data(), content.size());
  ZSTD_freeCCtx(context);
  EXPECT_FALSE(ZSTD_isError(size));
  frame.resize(size);
  return frame;
}

// The old file, the new one (the old with a part changed) and the patch between them.
struct Sample {
  Bytes old = RandomBytes(1, 1 << 20);
  Bytes updated = [this] {
    Bytes bytes = old;
    const Bytes changed = RandomBytes(2, 4096);
    std::copy(changed.begin(), changed.end(), bytes.begin() + 300000);
    return bytes;
  }();
  Bytes patch = Compress(updated, old);
};

const Sample& TheSample() {
  static const Sample sample;
  return sample;
}

TEST(ZstdFrameTest, APatchDecodesWithItsOldFileIntoTheNewOne) {
  const Sample& sample = TheSample();
  // The patch is what makes it worth having: a small part of the file.
  EXPECT_LT(sample.patch.size(), sample.updated.size() / 20);
  Bytes output(sample.updated.size());
  std::string error;
  ASSERT_TRUE(DecodeZstdFrame(sample.patch.data(), sample.patch.size(), sample.old.data(),
                              sample.old.size(), output.data(), output.size(), &error))
      << error;
  EXPECT_EQ(output, sample.updated);

  const Bytes text(200000, 'a');
  const Bytes compressed = Compress(text);
  Bytes plain(text.size());
  ASSERT_TRUE(DecodeZstdFrame(compressed.data(), compressed.size(), nullptr, 0, plain.data(),
                              plain.size(), &error))
      << error;
  EXPECT_EQ(plain, text);
}

// A frame that must be refused, and what its refusal says.
struct BadFrame {
  const char* what;
  // Changes the patch, the old file or the output's size from the good sample.
  std::function<void(Bytes* patch, Bytes* old, size_t* outputSize)> spoil;
  const char* error;
};

void PrintTo(const BadFrame& frame, std::ostream* out) {
  *out << frame.what;
}

class ZstdBadFrameTest : public testing::TestWithParam<BadFrame> {};

TEST_P(ZstdBadFrameTest, IsRefused) {
  Bytes patch = TheSample().patch;
  Bytes old = TheSample().old;
  size_t outputSize = TheSample().updated.size();
  GetParam().spoil(&patch, &old, &outputSize);
  // Room past the end, to see that nothing is written beyond the size given.
  Bytes output(outputSize + 64, 0xee);
  std::string error;
  EXPECT_FALSE(DecodeZstdFrame(patch.data(), patch.size(), old.data(), old.size(), output.data(),
                               outputSize, &error));
  EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
  for (size_t i = outputSize; i < output.size(); ++i)
    ASSERT_EQ(output[i], 0xee) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    ZstdBadFrameTest,
    testing::Values(
        BadFrame{"cut short",
                 [](Bytes* patch, Bytes*, size_t*) { patch->resize(patch->size() / 2); },
                 "the frame is cut short"},
        BadFrame{"only its header", [](Bytes* patch, Bytes*, size_t*) { patch->resize(6); }, ""},
        BadFrame{"not zstd at all", [](Bytes* patch, Bytes*, size_t*) { *patch = Bytes(100, 'x'); },
                 "zstd"},
        BadFrame{"other bytes after the frame",
                 [](Bytes* patch, Bytes*, size_t*) { patch->push_back(0); },
                 "other bytes follow the frame"},
        // A corrupt byte among the literals decodes to other bytes, which the whole file's digest
        // catches; a corrupt block header is refused by zstd itself.
        BadFrame{"a block of the reserved type",
                 [](Bytes* patch, Bytes*, size_t*) {
                   (*patch)[ZSTD_frameHeaderSize(patch->data(), patch->size())] |= 0x06;
                 },
                 "zstd"},
        BadFrame{"decoding to more than the listed size (a bomb)",
                 [](Bytes*, Bytes*, size_t* size) { *size -= 1; }, "bytes, not"},
        BadFrame{"decoding to fewer than the listed size",
                 [](Bytes*, Bytes*, size_t* size) { *size += 1; }, "bytes, not"},
        BadFrame{"a bomb that does not announce its size",
                 [](Bytes* patch, Bytes*, size_t* size) {
                   ZSTD_CCtx* context = ZSTD_createCCtx();
                   ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, 0);
                   const Bytes zeros(4 << 20, 0);
                   patch->resize(ZSTD_compressBound(zeros.size()));
                   patch->resize(ZSTD_compress2(context, patch->data(), patch->size(), zeros.data(),
                                                zeros.size()));
                   ZSTD_freeCCtx(context);
                   *size = 1000;
                 },
                 "zstd"},
        BadFrame{"a window past 2 GiB",
                 [](Bytes* patch, Bytes*, size_t*) {
                   // Magic number, a descriptor with no content size, a window of 2^32.
                   *patch = {0x28, 0xb5, 0x2f, 0xfd, 0x00, 0xb0, 0x01, 0x00, 0x00};
                 },
                 ""}),
    [](const testing::TestParamInfo<BadFrame>& info) {
      std::string name;
      for (const char c : std::string(info.param.what))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(ZstdFrameTest, APatchWithAnotherOldFileDoesNotGiveTheNewOne) {
  const Sample& sample = TheSample();
  const Bytes other = RandomBytes(9, sample.old.size());
  Bytes output(sample.updated.size());
  std::string error;
  // zstd cannot tell a wrong reference; the whole file's digest does, afterwards.
  const bool decoded = DecodeZstdFrame(sample.patch.data(), sample.patch.size(), other.data(),
                                       other.size(), output.data(), output.size(), &error);
  EXPECT_TRUE(!decoded || output != sample.updated);
}

TEST(ZstdFrameTest, TheHeaderGivesTheWindowAndTheSize) {
  const Sample& sample = TheSample();
  ZstdFrameHeader header;
  std::string error;
  ASSERT_TRUE(ReadZstdFrameHeader(sample.patch.data(), sample.patch.size(), &header, &error));
  EXPECT_EQ(header.contentSize, std::optional<uint64_t>(sample.updated.size()));
  // The window holds the new file, 1 MiB.
  EXPECT_GE(header.windowLog, 20u);
  EXPECT_LE(header.windowLog, updater::tasks::kMaxZstdWindowLog);
}

}  // namespace
