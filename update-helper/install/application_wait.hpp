#pragma once
// Waiting for the application to quit before its tree is replaced.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace zyl::updates {

inline constexpr std::chrono::milliseconds kProbeInterval{100};

// Returns once the process `pid` (the "apply" command's word 6) is gone.
// 0, or a number beyond pid_t, fails with "application_running" at once
// without probing. Otherwise up to `probes` probes, each followed by a
// pause of kProbeInterval that ends early when the process does: the first
// probe opens a pidfd, and the process is gone when that reads ready (a
// zombie included); without a pidfd, as goneWithoutPidfd says. After the
// last probe's pause: "application_running". `afterProbe` runs after each
// probe that found the process still there (for the tests).
void waitForApplication(std::uint64_t pid, std::size_t probes, const std::function<void()>& afterProbe = {});

// kill(pid, 0) reports no such process, or /proc/<pid>/stat shows a zombie
// (which the null signal still reaches). A process of another user, which
// the null signal may not reach, still runs.
bool goneWithoutPidfd(pid_t pid);

}  // namespace zyl::updates
