// One probe of the WebRTC peer library as the application repeats it: read
// the manifest, read and hash the library, check its signature and load
// it (codecMask), and the same with the signaling library
// (verifiedInternetCodecMask); the digest alone shows what the rest costs. The anchor is `sha256sum` of the same file,
// run the same way each time: one process reading and hashing it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "smart-client/library/smart_library_integrity.hpp"
#include "smart-client/library/smart_session_probes.hpp"

namespace {

// A bundle of the built libraries and receipts in a temporary folder.
class BuiltBundle {
 public:
  BuiltBundle() {
    char pattern[] = "/tmp/zyl-probe-bench-XXXXXX";
    root_ = ::mkdtemp(pattern);
    const auto frameworks = root_ / "lib" / "zyl-stream";
    const auto receipts = root_ / "share" / "zyl-stream" / "ZYLSmart";
    std::filesystem::create_directories(frameworks);
    std::filesystem::create_directories(receipts);
    for (const std::filesystem::path library : {REAL_WEBRTC, REAL_SIGNALING}) {
      std::filesystem::copy_file(library, frameworks / library.filename());
      std::filesystem::copy_file(library.string() + ".sig", frameworks / (library.filename().string() + ".sig"));
    }
    for (const char* manifest : {"sdk-manifest.json", "signaling-manifest.json"})
      std::filesystem::copy_file(std::filesystem::path(REAL_RECEIPTS) / manifest, receipts / manifest);
    ::setenv("ZYL_BUNDLE_ROOT", root_.c_str(), 1);
  }
  ~BuiltBundle() { std::filesystem::remove_all(root_); }
  std::filesystem::path webrtc() const { return root_ / "lib" / "zyl-stream" / "libzyl_webrtc.so"; }

 private:
  std::filesystem::path root_;
};

BuiltBundle& bundle() {
  static BuiltBundle instance;
  return instance;
}

void BM_ProbeWebrtc(benchmark::State& state) {
  bundle();
  for (auto _ : state) {
    const auto mask = zyl::smart::session_probes::codecMask();
    if (mask != 0x10A) state.SkipWithError("the probe failed");
    benchmark::DoNotOptimize(mask);
  }
  state.counters["library_MiB"] = static_cast<double>(std::filesystem::file_size(bundle().webrtc())) / (1 << 20);
}
BENCHMARK(BM_ProbeWebrtc)->Unit(benchmark::kMillisecond)->UseRealTime();

// The read and hash alone, without the signature check and the load.
void BM_PayloadDigest(benchmark::State& state) {
  const auto library = bundle().webrtc();
  for (auto _ : state) benchmark::DoNotOptimize(zyl::smart::ZYLSmartLibraryIntegrity::payloadDigest(library));
}
BENCHMARK(BM_PayloadDigest)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProbeBothLibraries(benchmark::State& state) {
  bundle();
  for (auto _ : state) benchmark::DoNotOptimize(zyl::smart::session_probes::verifiedInternetCodecMask());
}
BENCHMARK(BM_ProbeBothLibraries)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sha256sumAnchor(benchmark::State& state) {
  const auto library = bundle().webrtc().string();
  for (auto _ : state) {
    const pid_t child = ::fork();
    if (child == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::execlp("sha256sum", "sha256sum", library.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("sha256sum failed");
  }
}
BENCHMARK(BM_Sha256sumAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
