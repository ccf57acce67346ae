#pragma once
// One device inspection as the codec inventory stores it: a codec matrix per
// probed profile, in probe order, and the H.264 4:4:4 results keyed
// "<encoder mode>:<colour range>" (for example "1:0"). Plain value.
#include <map>
#include <string>
#include <vector>

#include "stream-host/codecs/runtime_codec_matrix.hpp"

namespace zyl::host {

struct DeviceReport {
  std::vector<RuntimeCodecMatrix> matrices;
  std::map<std::string, bool> h264444;

  // The inventory payload: one report object per matrix (its rows, with the
  // profile's rtp flag as the report's only extension) and {"h264444": map}.
  // A row's "status" is the effective support in lower case, its
  // "rawSupport" extension the probe's own verdict. Errors of the
  // inventory's writers are passed on.
  std::string data() const;

  // The inverse. A missing or mistyped piece (no rows, a second report
  // extension, rows of different profiles, no "rawSupport", a map value that
  // is not a Boolean ...) throws std::system_error fileReadCorruptFile;
  // errors of the inventory's and the JSON readers are passed on.
  static DeviceReport read(const std::string& data);

  friend bool operator==(const DeviceReport&, const DeviceReport&) = default;
};

}  // namespace zyl::host
