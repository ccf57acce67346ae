#pragma once
// Runs benchmarks that set ours beside an anchor: unless the command line
// says otherwise, every benchmark is repeated 9 times in random interleaved
// order (so a disturbance of the shared machine falls on both sides alike),
// and a table of medians follows the usual output: for each pair, ours, the
// anchor and the ratio anchor / ours (above 1: ours is faster). A benchmark
// that measures real time (UseRealTime, UseManualTime) is taken at its real
// time, any other at the calling thread's CPU time; a pair compares like
// with like only when both sides use the same clock.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace zyl::bench {

// A benchmark of ours and the one it is measured against, by their names.
struct Comparison {
  std::string ours;
  std::string anchor;
};

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      // Work on other threads shows only in real time.
      const bool realTime = !run.run_name.time_type.empty();
      times_[run.run_name.str()].push_back(realTime ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime());
      for (const auto& [counter, value] : run.counters) counters_[run.run_name.str()][counter].push_back(value.value);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Median time per iteration in the benchmark's unit; 0 when it did not run.
  double median(const std::string& name) const {
    const auto found = times_.find(name);
    return found == times_.end() ? 0 : medianOf(found->second);
  }

  // Median of a counter over the repetitions; 0 when absent.
  double medianCounter(const std::string& name, const std::string& counter) const {
    const auto found = counters_.find(name);
    if (found == counters_.end()) return 0;
    const auto values = found->second.find(counter);
    return values == found->second.end() ? 0 : medianOf(values->second);
  }

  // The counters a benchmark reported, by name.
  std::vector<std::string> counterNames(const std::string& name) const {
    std::vector<std::string> names;
    const auto found = counters_.find(name);
    if (found != counters_.end()) {
      for (const auto& [counter, values] : found->second) names.push_back(counter);
    }
    return names;
  }

  void printTable(const std::vector<Comparison>& comparisons) const {
    std::printf("\nmedian time per iteration (real time where the benchmark measures it, else CPU time);\n"
                "ratio = anchor / ours (above 1: ours is faster)\n");
    std::printf("%-44s %12s %12s %7s\n", "ours", "ours", "anchor", "ratio");
    for (const auto& [ours, anchor] : comparisons) {
      const double a = median(anchor), o = median(ours);
      if (a == 0 || o == 0) continue;
      std::printf("%-44s %12.1f %12.1f %7.2f   (%s)\n", ours.c_str(), o, a, a / o, anchor.c_str());
    }
  }

 private:
  static double medianOf(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  }

  std::map<std::string, std::vector<double>> times_;
  std::map<std::string, std::map<std::string, std::vector<double>>> counters_;
};

// The command line with the interleaved repetitions added unless it sets them.
inline std::vector<char*> withInterleaving(int argc, char** argv) {
  static std::string repetitions = "--benchmark_repetitions=9";
  static std::string interleaving = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> arguments(argv, argv + argc);
  const auto given = [&](const char* flag) {
    return std::any_of(arguments.begin(), arguments.end(),
                       [&](const char* argument) { return std::string(argument).starts_with(flag); });
  };
  if (!given("--benchmark_repetitions")) arguments.push_back(repetitions.data());
  if (!given("--benchmark_enable_random_interleaving")) arguments.push_back(interleaving.data());
  return arguments;
}

// Runs every registered benchmark, prints the table of `comparisons`, then
// hands the medians to `summary` (may be empty).
template <typename Summary>
int runComparisons(int argc, char** argv, const std::vector<Comparison>& comparisons, Summary summary) {
  auto arguments = withInterleaving(argc, argv);
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printTable(comparisons);
  summary(reporter);
  benchmark::Shutdown();
  return 0;
}

inline int runComparisons(int argc, char** argv, const std::vector<Comparison>& comparisons) {
  return runComparisons(argc, argv, comparisons, [](const MedianReporter&) {});
}

}  // namespace zyl::bench
