/*
 * Lays the row members over the JSON of one fixed profile, so each row matches kProfile until
 * changed() replaces a member.
 */
#pragma once
// Matrix rows for tests: a supported hardware H.264 encode row at the test
// profile unless changed.
#include <string>

#include "platform/json.hpp"
#include "smart-bridge/evidence/codec_profile_json.hpp"

namespace zyl::video::test {

inline const ZYLCodecProfile kProfile{1920, 1080, 60, 8, 20'000'000, 1, 0, 0};

inline platform::Json matrix_row(const char* codec = "h264", const char* backend = "qsv", bool hardware = true) {
  platform::Json row = profile_json(kProfile);
  // The nine row members join the profile's own. A validated value of 63 is what lets the stated
  // support count as proven.
  row.update(platform::Json{{"codec", codec},
                            {"operation", "encode"},
                            {"support", "Supported"},
                            {"gpuId", "pci-8086-a780"},
                            {"gpu", "Integrated Graphics"},
                            {"backend", backend},
                            {"reason", ""},
                            {"validated", 63},
                            {"hardware", hardware}});
  return row;
}

// Takes the row by value, so a row passed by name stays unchanged.
inline platform::Json changed(platform::Json row, const char* key, platform::Json value) {
  row[key] = std::move(value);
  return row;
}

}  // namespace zyl::video::test
