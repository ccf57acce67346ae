#pragma once
// What the host settings sheet allows for a working copy: one media-profile
// check decides both the codec note and whether the copy may be applied,
// and `editable` (false while streaming or while the host starts) gates the
// controls, the benchmark and Apply. Cancel is never gated. Plain values;
// main thread (the note reads the language preference).
#include <optional>
#include <string>

#include "stream-ui/presentation/host_configuration.hpp"

namespace zyl::ui {

// productAllowed(mediaProfile(resolution)) of `copy`: fails for av1, a rate
// outside 1..60 and an automatic resolution (no size).
bool hostConfigurationPassesCheck(const ZYLHostConfiguration& copy);

// Whether the host settings may change now.
bool hostConfigurationEditable(bool streaming, bool hostStarting);

struct ZYLHostConfigurationGates {
  // "Unsupported" / "Tidak didukung" under the codec picker when the check fails.
  std::optional<std::string> codecNote;
  // The codec picker and the Output section.
  bool controlsEnabled = false;
  bool benchmarkEnabled = false;
  bool applyEnabled = false;

  friend bool operator==(const ZYLHostConfigurationGates&, const ZYLHostConfigurationGates&) = default;
};

// `benchmarkAvailable`: whether the device can run the benchmark at all.
ZYLHostConfigurationGates hostConfigurationGates(const ZYLHostConfiguration& copy, bool editable,
                                                 bool benchmarkAvailable);

}  // namespace zyl::ui
