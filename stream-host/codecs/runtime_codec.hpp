#pragma once
// The words of the codec matrix: which codec, which operation, what a probe
// proved. Plain values; callable from any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.hpp"
#include "smart-bridge/media/zyl_media.h"

namespace zyl::host {

// Raw values are ZYLVideoCodec's numbers; JSON carries the number.
enum class RuntimeVideoCodec : std::uint32_t { h264 = 2, hevc = 3, av1 = 4 };

inline constexpr std::array<RuntimeVideoCodec, 3> allRuntimeVideoCodecs{RuntimeVideoCodec::h264, RuntimeVideoCodec::hevc,
                                                                       RuntimeVideoCodec::av1};

// 2, 3 and 4; nothing else.
std::optional<RuntimeVideoCodec> runtimeVideoCodec(std::int64_t raw);
// "h264", "hevc", "av1": the wire name in every JSON form.
std::string_view name(RuntimeVideoCodec codec);
// "H.264", "HEVC / H.265", "AV1".
std::string_view displayName(RuntimeVideoCodec codec);
// The codec's bit in codec masks: 0x0002, 0x0008, 0x0100.
std::uint16_t codecBit(RuntimeVideoCodec codec);

void to_json(platform::Json& json, RuntimeVideoCodec codec);
// Any number but 2, 3 or 4 (or a non-integer) throws platform::JsonError.
void from_json(const platform::Json& json, RuntimeVideoCodec& codec);

// Raw values "encode" and "decode"; ZYLCodecOperation 0 and 1.
enum class RuntimeCodecOperation { encode, decode };

std::string_view rawValue(RuntimeCodecOperation operation);
std::optional<RuntimeCodecOperation> runtimeCodecOperation(std::string_view raw);
ZYLCodecOperation native(RuntimeCodecOperation operation);

void to_json(platform::Json& json, RuntimeCodecOperation operation);
void from_json(const platform::Json& json, RuntimeCodecOperation& operation);

// Travels as its text: "Supported", "Unsupported", "Unknown".
enum class RuntimeCodecSupport { supported, unsupported, unknown };

std::string_view rawValue(RuntimeCodecSupport support);
RuntimeCodecSupport runtimeCodecSupport(ZYLCodecSupport support);

}  // namespace zyl::host
