// codec-inspection-check: runs the whole inspection grid with the real
// probes into a temporary inventory, in this process and with the heap set
// as the host's probe worker has them, and prints how many cells each codec
// and operation got per support, why cells were not Supported, the H.264
// 4:4:4 results, the wall and CPU time and the resident memory after the
// inspection and at its peak.
// Exit status 1 when the inspection stored no report.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>

#include "stream-host/codecs/codec_inspection.hpp"
#include "stream-host/codecs/device_report.hpp"
#include "stream-host/codecs/inspection_context.hpp"
#include "stream-host/probes/codec_probes.hpp"
#include "stream-host/probes/probe_memory.hpp"

extern "C" {
#include <libavutil/log.h>
}

namespace {

constexpr double kInspectionLimitSeconds = 6 * 3600;

// A private folder removed on every path.
struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zyl-codec-inspection-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
    path = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// A "VmRSS:"-style figure of this process, in MB.
double statusMegabytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(key)) return std::stod(line.substr(key.size())) / 1024;
  return 0;
}

double cpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main() {
  using namespace zyl::host;
  av_log_set_level(AV_LOG_ERROR);  // the encoders' statistics of some 600 sessions
  try {
    probe_memory::keepHeapReturnable();
    const TempFolder folder;
    const std::string context = inspectionContext();
    CodecInspection inspection(folder.path / "device-inventory-v1.json", context,
                               std::make_shared<MediaEngineProbeRunner>());
    const auto start = std::chrono::steady_clock::now();
    inspection.prepareStartup(true, std::nullopt);
    const auto stored = inspection.inventory().wait(context, kInspectionLimitSeconds);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!stored) {
      const auto failure = inspection.inventory().failure(context);
      std::printf("inspection stored no report: %s\n", failure ? failure->c_str() : "no failure text");
      return 1;
    }
    const DeviceReport report = DeviceReport::read(*stored);
    std::map<std::tuple<std::string, std::string, std::string>, int> counts;
    std::map<std::tuple<std::string, std::string, std::string>, int> reasons;
    int cells = 0;
    for (const auto& matrix : report.matrices) {
      for (const auto& cell : matrix.entries) {
        const std::string codec(name(cell.codec));
        const std::string operation(rawValue(cell.operation));
        ++counts[{codec, operation, std::string(rawValue(cell.support()))}];
        if (cell.support() != RuntimeCodecSupport::supported) ++reasons[{codec, operation, cell.reason}];
        ++cells;
      }
    }
    std::printf("profiles %zu, cells %d\n", report.matrices.size(), cells);
    for (const auto& [key, count] : counts)
      std::printf("%-5s %-7s %-12s %d\n", std::get<0>(key).c_str(), std::get<1>(key).c_str(), std::get<2>(key).c_str(),
                  count);
    for (const auto& [key, count] : reasons)
      std::printf("  %-5s %-7s %3d × %s\n", std::get<0>(key).c_str(), std::get<1>(key).c_str(), count,
                  std::get<2>(key).c_str());
    for (const auto& [key, value] : report.h264444) std::printf("h264444 %s %s\n", key.c_str(), value ? "true" : "false");
    std::printf("wall time %.1f s, CPU %.1f s\n", seconds, cpuSeconds());
    std::printf("resident after the inspection %.1f MB, peak %.1f MB\n", statusMegabytes("VmRSS:"),
                statusMegabytes("VmHWM:"));
    return 0;
  } catch (const std::exception& error) {
    std::printf("codec-inspection-check: %s\n", error.what());
    return 1;
  }
}
