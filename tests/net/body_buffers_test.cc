#include "net/body_buffers.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "net/transfer_limits.h"

namespace {

constexpr size_t kMiB = 1 << 20;

// Reserved only: the pages are never touched, so these cost address space, not memory.
std::vector<uint8_t> Reserved(size_t capacity) {
  std::vector<uint8_t> buffer;
  buffer.reserve(capacity);
  return buffer;
}

class BodyBuffersTest : public ::testing::Test {
 protected:
  void SetUp() override { ReleaseBodyBuffers(); }
  void TearDown() override { ReleaseBodyBuffers(); }
};

TEST_F(BodyBuffersTest, TheSmallestFittingBufferIsTakenEmptied) {
  EXPECT_EQ(TakeBodyBuffer(40 * kMiB).capacity(), 0u);

  std::vector<uint8_t> small = Reserved(kLargeBodySize - 1);
  GiveBodyBuffer(std::move(small));
  std::vector<uint8_t> large = Reserved(100 * kMiB);
  large.assign(10, 7);
  const uint8_t* large_data = large.data();
  GiveBodyBuffer(std::move(large));
  std::vector<uint8_t> larger = Reserved(200 * kMiB);
  const uint8_t* larger_data = larger.data();
  GiveBodyBuffer(std::move(larger));
  // The small one was not kept.
  EXPECT_EQ(KeptBodyBufferCapacities(), (std::vector<size_t>{100 * kMiB, 200 * kMiB}));

  std::vector<uint8_t> taken = TakeBodyBuffer(60 * kMiB);
  EXPECT_EQ(taken.data(), large_data);
  EXPECT_TRUE(taken.empty());
  EXPECT_EQ(TakeBodyBuffer(200 * kMiB).data(), larger_data);
  EXPECT_TRUE(KeptBodyBufferCapacities().empty());
}

TEST_F(BodyBuffersTest, AtMostTwoAreKeptAndATakeAlwaysRemovesOne) {
  for (size_t mib : {64, 32, 128})
    GiveBodyBuffer(Reserved(mib * kMiB));
  // The smallest of three went.
  EXPECT_EQ(KeptBodyBufferCapacities(), (std::vector<size_t>{64 * kMiB, 128 * kMiB}));

  // Nothing fits: the largest is released rather than kept beside the new buffer to come, so
  // that kept buffers and buffers in use stay at two.
  EXPECT_EQ(TakeBodyBuffer(300 * kMiB).capacity(), 0u);
  EXPECT_EQ(KeptBodyBufferCapacities(), (std::vector<size_t>{64 * kMiB}));
}

}  // namespace
