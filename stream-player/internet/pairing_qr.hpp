#pragma once
// The QR symbol of a pairing code as a toolkit-free module bitmap: the
// code's bytes alone, error correction level M. Any thread.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zyl::player {

struct PairingQr {
  // Modules per side, without a quiet zone.
  int width = 0;
  // Row-major, width × width: 1 dark, 0 light.
  std::vector<std::uint8_t> modules;

  bool dark(int x, int y) const { return modules.at(static_cast<std::size_t>(y * width + x)) != 0; }
  friend bool operator==(const PairingQr&, const PairingQr&) = default;

  // None when the text cannot be encoded.
  static std::optional<PairingQr> encode(std::string_view text);
};

}  // namespace zyl::player
