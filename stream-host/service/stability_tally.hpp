#pragma once
// What the stability test keeps of each measured second: the receiver's
// frame rates, the worst loss, queue, heat and memory, and the seconds it
// was not connected. Plain value; one thread at a time.
#include <cstdint>
#include <vector>

#include "stream-host/codecs/tv_benchmark.hpp"
#include "stream-host/sender/engine_telemetry.hpp"

namespace zyl::host {

// The seconds a test asked for `requested` seconds runs: at least 10.
std::int64_t stabilitySeconds(std::int64_t requested);
// Progress is reported at second 1, the last second and every fifth.
bool stabilityProgressSecond(std::int64_t second, std::int64_t total);

class StabilityTally {
 public:
  StabilityTally(std::int64_t durationSeconds, std::int64_t targetFPS);

  void add(const EngineTelemetry& second, bool connected);
  StabilityTestReport report() const;

 private:
  StabilityTestReport report_;
  std::vector<double> rates_;
};

}  // namespace zyl::host
