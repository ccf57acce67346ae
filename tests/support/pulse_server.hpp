#pragma once
// A PulseAudio server of the test process's own, on a unix socket in a
// private folder, with the null sinks and the null source (a microphone)
// the audio tests know: "zyl_zeta" (the default, on USB), "zyl_alpha"
// (5.1), "zyl_beta", "zyl_mute", "zyl_quiet", "zyl_tap" and
// "zyl_microphone". Tests side by side never share one. Stopped when the
// object goes away.
#include <memory>
#include <string>

#include "tests/support/child_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::test {

class PulseServer {
 public:
  // Nothing when pulseaudio is not installed or its socket does not appear
  // within 20 s; the reason goes to standard error.
  static std::unique_ptr<PulseServer> start();
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  // "unix:<folder>/native", for $PULSE_SERVER.
  const std::string& address() const { return address_; }

 private:
  PulseServer();
  // Short: a unix socket's path holds at most 107 bytes.
  TempFolder folder_;
  std::unique_ptr<ChildProcess> process_;
  std::string address_;
};

}  // namespace zyl::test
