// The update helper's package digest: SHA-256 of a 256 MiB file read in
// 64 KiB blocks through one descriptor, against OpenSSL over the same bytes
// already in memory (the read's cost is the difference).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "update-helper/digest.hpp"

namespace {

// Compares hashing a package file from disk with hashing the same bytes from memory. Both
// benchmarks share one lazily built fixture that holds the content twice, in a temporary file and
// in a vector, and fetch it before their timed loops so that building it is not measured.
constexpr std::size_t kFileBytes = 256ull * 1024 * 1024;

class DigestFile {
 public:
  DigestFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zyl-digest-bench-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the folder name is valid only after this call.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder_ = pattern;
    bytes_.resize(kFileBytes);
    std::uint32_t state = 0x12345678;
    for (auto& byte : bytes_) {
      // Unsigned arithmetic wraps at 32 bits, and the fixed seed gives identical content every
      // run. The top byte is taken because the low bits of such a generator repeat quickly.
      state = state * 1664525u + 1013904223u;
      byte = static_cast<char>(state >> 24);
    }
    // The temporary stream closes at the end of this statement, flushing the file before anyone
    // hashes it.
    std::ofstream(path(), std::ios::binary).write(bytes_.data(), static_cast<std::streamsize>(bytes_.size()));
  }
  ~DigestFile() { std::filesystem::remove_all(folder_); }
  std::filesystem::path path() const { return folder_ / "package.deb"; }
  std::string_view bytes() const { return {bytes_.data(), bytes_.size()}; }

 private:
  std::filesystem::path folder_;
  std::vector<char> bytes_;
};

DigestFile& file() {
  // Built on the first call and destroyed at normal exit, which removes the folder.
  static DigestFile made;
  return made;
}

void BM_PackageDigest(benchmark::State& state) {
  const auto path = file().path();
  for (auto _ : state) benchmark::DoNotOptimize(zyl::updates::digest(path));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}
// Wall time also covers waiting for the disk, which CPU time would leave out.
BENCHMARK(BM_PackageDigest)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sha256InMemory(benchmark::State& state) {
  const auto bytes = file().bytes();
  for (auto _ : state) benchmark::DoNotOptimize(zyl::updates::bytesSha256(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_Sha256InMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
