#pragma once
// What the engine reports of its own process: CPU time, resident and peak
// resident size, and the processors online. Each call reads the kernel
// afresh; callable from any thread.
#include <optional>

namespace zyl::host {

// User plus system time of the process in seconds; 0 when unreadable.
double processCPUSeconds();
// Resident size in MiB (/proc/self/statm pages times the page size).
std::optional<double> residentMemoryMB();
// Peak resident size in MiB (getrusage's ru_maxrss, which Linux gives in KiB).
std::optional<double> peakResidentMemoryMB();
// Processors online, at least 1.
int activeProcessorCount();

}  // namespace zyl::host
