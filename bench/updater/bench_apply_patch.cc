// Applies one zstd patch as the launcher does (a private copy of the old file mapped as the
// prefix, the new file decoded in place into its partial file, its MD5 taken), and reports the
// time of the copy, the speed and the peak of anonymous memory (RssAnon, sampled every
// millisecond).
//   bench_apply_patch make FOLDER SIZE_MIB   writes FOLDER/old, FOLDER/new and FOLDER/patch
//   bench_apply_patch apply FOLDER           applies FOLDER/patch to FOLDER/old, checks the result
// `make` runs in a process of its own: its buffers would count in the memory of `apply`.

#include <zstd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "platform/file_io.h"
#include "platform/file_mapping.h"
#include "updater/tasks/md5.h"
#include "updater/tasks/partial_download.h"
#include "updater/tasks/zstd_frame.h"

namespace {

namespace fs = boost::filesystem;

// True only when the stream is still good after the write; a file that could not be opened gives
// false too, because writing to a failed stream leaves it failed.
bool WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path.c_str(), std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The old file: blocks of random bytes and of words, like a program with its data. The new one:
// 1 % of it changed, in 64 places, and 1 MiB added.
int Make(const fs::path& folder, size_t mib) {
  fs::create_directories(folder);
  // The fixed seed gives the same three inputs for the same size, so that measurements of separate
  // runs can be compared.
  std::mt19937_64 generator(7);
  std::vector<uint8_t> old(mib << 20);
  for (size_t i = 0; i < old.size(); i += 8) {
    const uint64_t value = generator();
    // i >> 16 numbers the 64 KiB blocks: blocks 0, 3, 6 and so on get letters from 'a' to 'p', the
    // two between them raw random bytes. One 64-bit draw fills eight bytes.
    const bool text = (i >> 16) % 3 == 0;
    for (size_t j = 0; j < 8 && i + j < old.size(); ++j)
      old[i + j] = text ? static_cast<uint8_t>('a' + (value >> (8 * j)) % 16)
                        : static_cast<uint8_t>(value >> (8 * j));
  }
  std::vector<uint8_t> updated = old;
  // Bytes changed per place. With 100 MiB, 104857600 / 100 / 64 is 16384, while the places start
  // 1638400 bytes apart, so they neither overlap nor run past the end.
  const size_t changed = old.size() / 100 / 64;
  for (int place = 0; place < 64; ++place) {
    const size_t at = (old.size() / 64) * static_cast<size_t>(place);
    for (size_t j = 0; j < changed; ++j)
      updated[at + j] = static_cast<uint8_t>(generator());
  }
  for (size_t j = 0; j < (1u << 20); ++j)
    updated.push_back(static_cast<uint8_t>(generator()));

  ZSTD_CCtx* context = ZSTD_createCCtx();
  // The smallest power of two that holds the whole new file: 101 MiB gives 27, as 2^26 is only 64
  // MiB. The prefix lies directly before the new data, so the matching place in the old file is
  // old.size() bytes back and must still be inside the window.
  unsigned windowLog = 10;
  while ((uint64_t{1} << windowLog) < updated.size())
    ++windowLog;
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 3);
  // Finds matches at the large distances that the prefix brings, which the ordinary search of a
  // low level mostly misses.
  ZSTD_CCtx_setParameter(context, ZSTD_c_enableLongDistanceMatching, 1);
  ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, static_cast<int>(windowLog));
  // The prefix is referenced, not copied, and holds for the next frame only: `old` must stay
  // unchanged until the compression returns, and decoding needs the same bytes as its prefix.
  ZSTD_CCtx_refPrefix(context, old.data(), old.size());
  // Room for the worst case, so the single call below cannot run out of space; the buffer is cut
  // to the real size afterwards.
  std::vector<uint8_t> patch(ZSTD_compressBound(updated.size()));
  const size_t size =
      ZSTD_compress2(context, patch.data(), patch.size(), updated.data(), updated.size());
  ZSTD_freeCCtx(context);
  if (ZSTD_isError(size)) {
    std::fprintf(stderr, "zstd: %s\n", ZSTD_getErrorName(size));
    return 1;
  }
  patch.resize(size);
  if (!WriteBytes(folder / "old", old) || !WriteBytes(folder / "new", updated) ||
      !WriteBytes(folder / "patch", patch)) {
    return 1;
  }
  std::printf("old %zu bytes, new %zu bytes, patch %zu bytes\n", old.size(), updated.size(),
              patch.size());
  return 0;
}

// Takes the number from the kernel's "RssAnon:" line, whose label is 8 characters long; strtoull
// skips the blanks and stops before the unit. 0 when there is no such line.
uint64_t RssAnonKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("RssAnon:", 0) == 0)
      return std::strtoull(line.c_str() + 8, nullptr, 10);
  }
  return 0;
}

int Apply(const fs::path& folder) {
  std::atomic<bool> done{false};
  std::atomic<uint64_t> peak{RssAnonKiB()};
  const uint64_t before = peak.load();
  // Only this thread writes `peak` once it runs, so a separate compare and store is enough. A rise
  // shorter than the sampling interval can be missed.
  std::thread sampler([&] {
    while (!done) {
      const uint64_t now = RssAnonKiB();
      if (now > peak)
        peak = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });

  const auto open = [](const fs::path& path) {
    platform::FileOpenError error;
    return platform::OpenFile(path, platform::FileOpenOptions{}, &error);
  };
  platform::File old = open(folder / "old");
  platform::File patch = open(folder / "patch");
  platform::FileInfo patchInfo;
  platform::FileMapping oldMap, patchMap;
  std::string error;
  if (!patch.info(&patchInfo) || !patchMap.map(patch, patchInfo.size, false, &error)) {
    std::fprintf(stderr, "cannot map: %s\n", error.c_str());
    return 1;
  }
  const auto copyStart = std::chrono::steady_clock::now();
  if (!platform::MapPrivateCopy(old, folder, "old-copy", &oldMap, &error)) {
    std::fprintf(stderr, "cannot copy the old file: %s\n", error.c_str());
    return 1;
  }
  const double copySeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - copyStart).count();
  updater::tasks::ZstdFrameHeader header;
  // The decoded size must be in the header, because the output is sized before decoding starts.
  if (!updater::tasks::ReadZstdFrameHeader(patchMap.data(), patchMap.size(), &header, &error) ||
      !header.contentSize) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  fs::remove(folder / "out");
  const auto start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point decoded;
  updater::tasks::Md5Digest digest{};
  {
    // The inner scope destroys `out` before the end time is taken, so its cleanup counts in the
    // total.
    updater::tasks::PartialDownload out(folder, "out");
    const bool ok = out.fillInPlace(*header.contentSize, [&](uint8_t* data, size_t size) {
      const bool result = updater::tasks::DecodeZstdFrame(
          patchMap.data(), patchMap.size(), oldMap.data(), oldMap.size(), data, size, &error);
      // Taken inside the callback, to separate decoding from the rest of the fill and the digest.
      decoded = std::chrono::steady_clock::now();
      return result;
    });
    if (!ok) {
      std::fprintf(stderr, "decoding failed: %s\n", error.c_str());
      return 1;
    }
    digest = out.digest();
    out.release();
  }
  const auto end = std::chrono::steady_clock::now();
  // The sampler stops before the comparison below reads the new file, so that work cannot raise
  // the peak, and after the join the peak is final.
  done = true;
  sampler.join();

  const bool same = updater::tasks::digestToHex(digest) ==
                    updater::tasks::digestToHex(updater::tasks::md5File(folder / "new"));
  const double seconds = std::chrono::duration<double>(decoded - start).count();
  const double all = std::chrono::duration<double>(end - start).count();
  // Speeds use megabytes of 10^6 bytes: 105906176 bytes decoded in 0.5 s print as 212 MB/s.
  const double mb = static_cast<double>(*header.contentSize) / 1e6;
  std::printf(
      "output %llu bytes, window 2^%u: private copy of the old file %.3f s, decode %.3f s "
      "(%.0f MB/s), with MD5 and write-out %.3f s (%.0f MB/s); RssAnon %llu KiB before, peak "
      "%llu KiB; result %s\n",
      static_cast<unsigned long long>(*header.contentSize), header.windowLog, copySeconds, seconds,
      mb / seconds, all, mb / all, static_cast<unsigned long long>(before),
      static_cast<unsigned long long>(peak.load()), same ? "matches" : "DIFFERS");
  return same ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Without arguments the mode is empty and falls through to the usage text with exit code 2,
  // which stays distinct from 1 for a failed run or a differing result.
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "make" && argc == 4)
    return Make(argv[2], std::strtoull(argv[3], nullptr, 10));
  if (mode == "apply" && argc == 3)
    return Apply(argv[2]);
  std::fprintf(stderr, "usage: %s make FOLDER SIZE_MIB | apply FOLDER\n", argv[0]);
  return 2;
}
