// What the signed-release check costs a launcher: a release of N files (each with a compressed
// copy and a patch) signed, then the envelope opened (signature verified, payload read) and the
// matching file list checked against it, as the launcher does between reading a list and using it.
//   bench_signed_check [FILES]   (default 100000)
// Prints the envelope's size and the time of each step, three runs.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "release/signed_release.h"
#include "updater/tasks/signed_release_check.h"

namespace {

std::string Hex(uint64_t value, size_t digits) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text(digits, '0');
  for (size_t i = 0; i < digits; ++i) {
    text[digits - 1 - i] = kDigits[value & 15];
    value = value * 2654435761u + i + 1;
  }
  return text;
}

// Uses the steady clock, so a wall-clock change during a run cannot distort a time.
double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

// Builds the release metadata and the file list side by side from the same values, signs the
// metadata once, then times opening and checking in each run. Any failure ends with exit code 1.
int main(int argc, char** argv) {
  // An argument that is not a number becomes 0, which leaves both lists empty.
  const uint64_t files = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
  ReleaseMetadata metadata;
  metadata.product = "player-win";
  metadata.branch = "release";
  metadata.version = "2.0";
  updater::states::UpdateList list;
  for (uint64_t i = 0; i < files; ++i) {
    ReleaseFile file;
    file.name = "data/part-" + std::to_string(i) + ".pak";
    file.size = 100000 + i;
    file.sha256 = Hex(i, 64);
    file.md5 = Hex(i + 7, 32);
    file.compressed = StoredObject{40000 + i, Hex(i + 1, 64)};
    file.patches = {FilePatch{Hex(i + 2, 64), Hex(i + 3, 32), StoredObject{900, Hex(i + 4, 64)}}};
    // The list's record is copied from `file` field by field, so the two descriptions agree.
    updater::states::UpdateFileRecord record;
    record.filename = file.name;
    record.md5 = file.md5;
    record.url = "https://files.example/" + file.sha256;
    record.delta.size = file.size;
    record.delta.sha256 = file.sha256;
    record.delta.compressed = updater::states::DeltaObject{
        "https://files.example/c", file.compressed->size, file.compressed->sha256};
    record.delta.patches = {updater::states::DeltaPatch{
        file.patches[0].from_md5,
        {"https://files.example/p", file.patches[0].object.size, file.patches[0].object.sha256}}};
    // These moves come last because the record is filled from `file`, which is emptied by its own
    // move.
    list.files.push_back(std::move(record));
    metadata.files.push_back(std::move(file));
  }
  std::string bytes;
  std::string error;
  SigningKey key;
  std::string pem;
  // The key is made only once the metadata is written, and both happen before the clock starts, so
  // the signing time excludes them.
  if (!WriteReleaseMetadata(metadata, &bytes, &error) || !SigningKey::Make(&key, &pem, &error)) {
    std::fprintf(stderr, "bench_signed_check: %s\n", error.c_str());
    return 1;
  }
  std::string envelope;
  auto start = std::chrono::steady_clock::now();
  if (!SignRelease({&key}, {"player-win", "release", "2.0", 2, 0, 4000000000}, bytes, &envelope,
                   &error)) {
    std::fprintf(stderr, "bench_signed_check: %s\n", error.c_str());
    return 1;
  }
  std::printf("%llu files: metadata %zu bytes, envelope %zu bytes, signed in %.3f s\n",
              static_cast<unsigned long long>(files), bytes.size(), envelope.size(),
              Seconds(start));
  for (int run = 1; run <= 3; ++run) {
    // The check takes the list by a mutable pointer, so each run gets a fresh copy, made before
    // the clock starts.
    updater::states::UpdateList checked = list;
    start = std::chrono::steady_clock::now();
    SignedRelease release;
    std::string detail;
    if (OpenSignedRelease(envelope, {key.publicKey()}, &release, &detail) !=
        EnvelopeCheck::kValid) {
      std::fprintf(stderr, "bench_signed_check: %s\n", detail.c_str());
      return 1;
    }
    // Read before `start` is reset, so that the two steps are timed separately.
    const double opened = Seconds(start);
    start = std::chrono::steady_clock::now();
    const updater::tasks::ReleaseRule rule = updater::tasks::CheckSignedRelease(
        release, "player-win", "release", 1, 1, &checked, &detail);
    const double matched = Seconds(start);
    // Times are printed only for a list that passed; a check that stopped early would give a
    // misleading figure.
    if (rule != updater::tasks::ReleaseRule::kPassed) {
      std::fprintf(stderr, "bench_signed_check: %s\n", detail.c_str());
      return 1;
    }
    std::printf("run %d: opened (verified and read) in %.3f s, list checked in %.3f s\n", run,
                opened, matched);
  }
  return 0;
}
