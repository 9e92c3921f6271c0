// Writes a reproducible tree of files for the update benchmarks and prints their relative names,
// one a line, in the order they were made.
//   bench_make_tree FOLDER COUNT TOTAL_BYTES MIN_BYTES MAX_BYTES SEED SUBFOLDER...
// Sizes: spread on a log scale from MIN to MAX (the smallest file is MIN, the largest MAX), with
// a knee at the 99th percentile placed so that they add up to TOTAL exactly, then shuffled. File i
// goes to subfolder i % (number of subfolders) as "f<i>.bin". Contents come from a seeded
// generator, so the same arguments give the same bytes on every machine, at disk speed.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "platform/write_all.h"

namespace {

// splitmix64: small, fast and fully specified, unlike the distributions of <random>.
class SplitMix64 {
 public:
  explicit SplitMix64(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }

 private:
  uint64_t state_;
};

// Sizes at the evenly spaced quantiles q = i / (count - 1), spread evenly on a log scale: from min
// to a knee size over the first 99 % of the quantiles (fewer for few files), from the knee to max
// over the rest. The knee is found by bisection so that the sum reaches `total`; rounding is made
// up on the largest files below max.
bool MakeSizes(uint64_t count,
               uint64_t total,
               uint64_t min,
               uint64_t max,
               std::vector<uint64_t>& sizes) {
  if (count < 2 || min == 0 || min > max || total < (count - 1) * min + max ||
      total > (count - 1) * max + min)
    return false;
  // At least four files above the knee.
  const double knee_quantile = std::min(0.99, 1 - 4.0 / static_cast<double>(count));
  const auto sizes_for = [&](double knee) {
    std::vector<uint64_t> result(count);
    for (uint64_t i = 0; i < count; ++i) {
      const double q = static_cast<double>(i) / static_cast<double>(count - 1);
      const double size = q <= knee_quantile
                              ? static_cast<double>(min) *
                                    std::pow(knee / static_cast<double>(min), q / knee_quantile)
                              : knee * std::pow(static_cast<double>(max) / knee,
                                                (q - knee_quantile) / (1 - knee_quantile));
      result[i] = std::clamp<uint64_t>(static_cast<uint64_t>(size), min, max);
    }
    result.front() = min;
    result.back() = max;
    return result;
  };
  const auto sum_of = [](const std::vector<uint64_t>& values) {
    uint64_t sum = 0;
    for (uint64_t value : values)
      sum += value;
    return sum;
  };
  // The sum grows with the knee.
  double low = static_cast<double>(min);
  double high = static_cast<double>(max);
  for (int step = 0; step < 200; ++step) {
    const double mid = std::sqrt(low * high);
    if (sum_of(sizes_for(mid)) > total)
      high = mid;
    else
      low = mid;
  }
  sizes = sizes_for(low);
  uint64_t missing = total - std::min(total, sum_of(sizes));
  for (uint64_t i = count - 1; i-- > 0 && missing > 0;) {
    const uint64_t add = std::min(missing, max - sizes[i]);
    sizes[i] += add;
    missing -= add;
  }
  return sum_of(sizes) == total;
}

bool WriteFile(const boost::filesystem::path& path, uint64_t size, uint64_t seed) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    return false;
  SplitMix64 generator(seed);
  std::vector<uint64_t> block(1 << 17);  // 1 MiB
  bool ok = true;
  while (ok && size > 0) {
    for (uint64_t& word : block)
      word = generator.next();
    const uint64_t chunk = std::min<uint64_t>(size, block.size() * sizeof(uint64_t));
    ok = platform::WriteAll(fd, block.data(), static_cast<size_t>(chunk));
    size -= chunk;
  }
  return ::close(fd) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 8) {
    std::cerr << "usage: bench_make_tree FOLDER COUNT TOTAL_BYTES MIN_BYTES MAX_BYTES SEED "
                 "SUBFOLDER...\n";
    return 2;
  }
  const boost::filesystem::path folder = argv[1];
  const uint64_t count = std::strtoull(argv[2], nullptr, 10);
  const uint64_t total = std::strtoull(argv[3], nullptr, 10);
  const uint64_t min = std::strtoull(argv[4], nullptr, 10);
  const uint64_t max = std::strtoull(argv[5], nullptr, 10);
  const uint64_t seed = std::strtoull(argv[6], nullptr, 10);
  const std::vector<std::string> subfolders(argv + 7, argv + argc);

  std::vector<uint64_t> sizes;
  if (!MakeSizes(count, total, min, max, sizes)) {
    std::cerr << "bench_make_tree: " << count << " files of " << min << " to " << max
              << " bytes cannot add up to " << total << "\n";
    return 2;
  }
  SplitMix64 shuffler(seed);
  for (uint64_t i = count - 1; i > 0; --i)
    std::swap(sizes[i], sizes[shuffler.next() % (i + 1)]);

  for (uint64_t i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof(name), "f%04llu.bin", static_cast<unsigned long long>(i));
    const std::string relative = subfolders[i % subfolders.size()] + "/" + name;
    const boost::filesystem::path path = folder / relative;
    boost::system::error_code error;
    boost::filesystem::create_directories(path.parent_path(), error);
    if (error || !WriteFile(path, sizes[i], shuffler.next())) {
      std::cerr << "bench_make_tree: cannot write " << path.string() << "\n";
      return 1;
    }
    std::cout << relative << "\n";
  }
  return 0;
}
