#include "net/body_buffers.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "net/transfer_limits.h"

namespace {

constexpr size_t kKeptBuffers = 2;

// Leaf lock: nothing else is locked or called while it is held; buffers are released after it.
std::mutex& KeptMutex() {
  static std::mutex mutex;
  return mutex;
}

// Sorted by capacity, smallest first.
std::vector<std::vector<uint8_t>>& Kept() {
  static std::vector<std::vector<uint8_t>> kept;
  return kept;
}

}  // namespace

std::vector<uint8_t> TakeBodyBuffer(size_t size) {
  std::vector<uint8_t> taken;
  {
    std::lock_guard<std::mutex> lock(KeptMutex());
    auto& kept = Kept();
    if (kept.empty())
      return {};
    auto fitting = std::find_if(kept.begin(), kept.end(),
                                [size](const auto& buffer) { return buffer.capacity() >= size; });
    if (fitting == kept.end())
      fitting = kept.end() - 1;
    taken = std::move(*fitting);
    kept.erase(fitting);
  }
  if (taken.capacity() < size)
    return {};  // `taken` is released here, outside the lock
  taken.clear();
  return taken;
}

void GiveBodyBuffer(std::vector<uint8_t>&& buffer) {
  std::vector<uint8_t> released = std::move(buffer);
  if (released.capacity() < kLargeBodySize)
    return;
  std::lock_guard<std::mutex> lock(KeptMutex());
  auto& kept = Kept();
  const auto place = std::find_if(kept.begin(), kept.end(), [&](const auto& other) {
    return other.capacity() >= released.capacity();
  });
  kept.insert(place, std::move(released));
  if (kept.size() > kKeptBuffers) {
    released = std::move(kept.front());
    kept.erase(kept.begin());
  }
  // The lock goes first, then `released` (declared before it) is freed.
}

void ReleaseBodyBuffers() {
  std::vector<std::vector<uint8_t>> released;
  std::lock_guard<std::mutex> lock(KeptMutex());
  released.swap(Kept());
}

std::vector<size_t> KeptBodyBufferCapacities() {
  std::lock_guard<std::mutex> lock(KeptMutex());
  std::vector<size_t> capacities;
  for (const auto& buffer : Kept())
    capacities.push_back(buffer.capacity());
  return capacities;
}
