#pragma once
// The choices a stream profile carries, each stored and sent as its raw
// value (a JSON number). For StreamVideoCodec and StreamAudioLayout the raw
// values are wire numbers (the hello's codec numbers, channel counts), not
// positions. A number outside an enumeration's table forms no case.
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/json.hpp"

namespace zyl::host {

enum class StreamVideoCodec : std::uint16_t { h264 = 2, hevc = 3, automatic = 0 };
enum class StreamDynamicRange : std::int64_t { sdr = 0, hdr = 1 };
enum class StreamEncoderMode : std::int64_t { hardwarePreferred = 0, hardwareOnly = 1, softwareOnly = 2 };
enum class StreamEncoderTuning : std::int64_t { automatic = 0, lowestLatency = 1, balanced = 2, quality = 3 };
enum class StreamColorRange : std::int64_t { limited = 0, full = 1 };
enum class StreamChromaSampling : std::int64_t { yuv420 = 0, yuv444 = 1 };
enum class StreamScalingMode : std::int64_t { fit = 0, fill = 1, stretch = 2, pixelPerfect = 3 };
enum class StreamScalingProcessor : std::int64_t { native = 0, metalFXSpatial = 1 };
enum class StreamAudioMode : std::int64_t { system = 0, microphone = 1, mixed = 2 };
// The raw value is the channel count; 1 is not a layout.
enum class StreamAudioLayout : std::int64_t { automatic = 0, stereo = 2, surround51 = 6, surround71 = 8 };
enum class StreamDisplayConfiguration : std::int64_t { keepCurrent = 0, matchStream = 1 };
enum class StreamDisplayRefreshPolicy : std::int64_t { keepCurrent = 0, matchStreamFPS = 1 };
enum class StreamMouseMode : std::int64_t { desktopAbsolute = 0, gameRawRelative = 1 };
enum class StreamTouchControlMode : std::int64_t { automatic = 0, directTouch = 1, gamepad = 2, touchpad = 3, hidden = 4 };
enum class StreamSourceMode : std::int64_t { display = 0, application = 1, window = 2, region = 3, presenter = 4, media = 5 };
// The kind of television receiver a stream goes to; not a profile field.
enum class ReceiverConnectionMode : std::int64_t { physicalTV = 0, adbEmulator = 1 };

// The cases of each enumeration in table order. `listable` is false for the
// two whose cases are not offered as a list (allCases refuses them).
template <typename E>
struct StreamEnumeration;

#define ZYL_STREAM_ENUMERATION(E, isListable, ...)              \
  template <>                                                   \
  struct StreamEnumeration<E> {                                 \
    static constexpr bool listable = isListable;                \
    static constexpr auto cases = std::to_array<E>(__VA_ARGS__); \
  };

ZYL_STREAM_ENUMERATION(StreamVideoCodec, true, {StreamVideoCodec::h264, StreamVideoCodec::hevc, StreamVideoCodec::automatic})
ZYL_STREAM_ENUMERATION(StreamDynamicRange, false, {StreamDynamicRange::sdr, StreamDynamicRange::hdr})
ZYL_STREAM_ENUMERATION(StreamEncoderMode, true,
                       {StreamEncoderMode::hardwarePreferred, StreamEncoderMode::hardwareOnly, StreamEncoderMode::softwareOnly})
ZYL_STREAM_ENUMERATION(StreamEncoderTuning, true,
                       {StreamEncoderTuning::automatic, StreamEncoderTuning::lowestLatency, StreamEncoderTuning::balanced,
                        StreamEncoderTuning::quality})
ZYL_STREAM_ENUMERATION(StreamColorRange, true, {StreamColorRange::limited, StreamColorRange::full})
ZYL_STREAM_ENUMERATION(StreamChromaSampling, true, {StreamChromaSampling::yuv420, StreamChromaSampling::yuv444})
ZYL_STREAM_ENUMERATION(StreamScalingMode, true,
                       {StreamScalingMode::fit, StreamScalingMode::fill, StreamScalingMode::stretch,
                        StreamScalingMode::pixelPerfect})
ZYL_STREAM_ENUMERATION(StreamScalingProcessor, true, {StreamScalingProcessor::native, StreamScalingProcessor::metalFXSpatial})
ZYL_STREAM_ENUMERATION(StreamAudioMode, true, {StreamAudioMode::system, StreamAudioMode::microphone, StreamAudioMode::mixed})
ZYL_STREAM_ENUMERATION(StreamAudioLayout, true,
                       {StreamAudioLayout::automatic, StreamAudioLayout::stereo, StreamAudioLayout::surround51,
                        StreamAudioLayout::surround71})
ZYL_STREAM_ENUMERATION(StreamDisplayConfiguration, true,
                       {StreamDisplayConfiguration::keepCurrent, StreamDisplayConfiguration::matchStream})
ZYL_STREAM_ENUMERATION(StreamDisplayRefreshPolicy, true,
                       {StreamDisplayRefreshPolicy::keepCurrent, StreamDisplayRefreshPolicy::matchStreamFPS})
ZYL_STREAM_ENUMERATION(StreamMouseMode, true, {StreamMouseMode::desktopAbsolute, StreamMouseMode::gameRawRelative})
ZYL_STREAM_ENUMERATION(StreamTouchControlMode, true,
                       {StreamTouchControlMode::automatic, StreamTouchControlMode::directTouch,
                        StreamTouchControlMode::gamepad, StreamTouchControlMode::touchpad, StreamTouchControlMode::hidden})
ZYL_STREAM_ENUMERATION(StreamSourceMode, true,
                       {StreamSourceMode::display, StreamSourceMode::application, StreamSourceMode::window,
                        StreamSourceMode::region, StreamSourceMode::presenter, StreamSourceMode::media})
ZYL_STREAM_ENUMERATION(ReceiverConnectionMode, false, {ReceiverConnectionMode::physicalTV, ReceiverConnectionMode::adbEmulator})

#undef ZYL_STREAM_ENUMERATION

template <typename E>
concept StreamEnum = requires { StreamEnumeration<E>::cases; };

template <StreamEnum E>
constexpr std::underlying_type_t<E> rawValue(E value) {
  return static_cast<std::underlying_type_t<E>>(value);
}

// The case with this raw value, or nothing.
template <StreamEnum E>
constexpr std::optional<E> fromRawValue(std::int64_t raw) {
  for (const E value : StreamEnumeration<E>::cases) {
    if (static_cast<std::int64_t>(rawValue(value)) == raw) return value;
  }
  return std::nullopt;
}

template <StreamEnum E>
  requires(StreamEnumeration<E>::listable)
constexpr const auto& allCases() {
  return StreamEnumeration<E>::cases;
}

// The interface text of the case's catalog key in the current language.
std::string title(StreamSourceMode value);
std::string title(StreamEncoderMode value);
std::string title(StreamEncoderTuning value);
std::string title(StreamColorRange value);
std::string title(StreamAudioMode value);

// The channel count to encode, given the most the receiver accepts (8, 6
// or 2 from its capability): automatic takes that maximum, the surround
// layouts never exceed it, stereo is always 2.
int channelCount(StreamAudioLayout layout, std::int64_t maximum);

// JSON: the raw value. Reading refuses anything but a JSON integer naming a
// case, with platform::JsonError.
template <StreamEnum E>
void to_json(platform::Json& json, E value) {
  json = rawValue(value);
}

void throwUnknownCase(const platform::Json& json);

template <StreamEnum E>
void from_json(const platform::Json& json, E& value) {
  if (json.is_number_integer()) {
    const bool fits = !json.is_number_unsigned() ||
                      json.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (fits) {
      if (const auto found = fromRawValue<E>(json.get<std::int64_t>())) {
        value = *found;
        return;
      }
    }
  }
  throwUnknownCase(json);
}

}  // namespace zyl::host
