#pragma once
// The bit vocabularies desktop requests carry: which input devices a
// request asks for, a grant gives and an input channel admits, and which
// codecs the smart engine can encode.
#include <cstdint>
#include <optional>
#include <string_view>

namespace zyl::host {

// Input device mask, 0 to 7; shared by requests ("inputDevices"), grants,
// local pairing records and input channels.
namespace DesktopInputMask {

inline constexpr int kPointer = 1;   // "absolute", "relative", "button", "wheel"
inline constexpr int kKeyboard = 2;  // "key", "text"
inline constexpr int kGamepad = 4;   // "gamepad"
inline constexpr int kAll = 7;

// The device bit an input event kind needs; none for an unknown kind.
std::optional<int> device(std::string_view eventKind);

}  // namespace DesktopInputMask

// Codec mask of smart-engine media.
namespace DesktopCodecMask {

inline constexpr std::uint16_t kH264 = 0x0002;
inline constexpr std::uint16_t kHEVC = 0x0008;
inline constexpr std::uint16_t kAV1 = 0x0100;

// The bit of a codec word ("h264", "hevc", "av1"); 0 for any other.
std::uint16_t bit(std::string_view codec);

}  // namespace DesktopCodecMask

}  // namespace zyl::host
