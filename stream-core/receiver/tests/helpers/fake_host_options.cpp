/*
 * Turns a command line into checked options, and those into what the host announces: a hello, an
 * HDR block where the hello calls for one, and a built-in key frame. parseFakeHostArguments takes
 * the mode and its operands off the front, lets parseOptions read the rest, and then tests the
 * result against the mode, so options may come in any order. hostAnnouncement works from the
 * finished options and can still throw, because the key frame lookup and the hello's encoding
 * happen there. Bad input ends in a UsageError whose text names the option or the mode at fault.
 */
#include "stream-core/receiver/tests/helpers/fake_host_options.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

#include "stream-core/protocol/hello.hpp"
#include "stream-core/protocol/protocol_error.hpp"

namespace zyl::test {
namespace {

constexpr std::uint8_t kHelloHDRBit = 0x80;  // byte 11, bit 7

// from_chars skips no leading space and takes no plus sign, so " 5", "+5" and an empty text fail,
// while the end test turns down "5x". A number too big for long long comes back as an error
// instead of wrapping. Callers pass a range that fits their target type, which is what keeps their
// narrowing casts lossless.
long long integerOf(std::string_view name, std::string_view text, long long minimum, long long maximum) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < minimum || value > maximum)
    throw UsageError(std::string(name) + " needs a whole number from " + std::to_string(minimum) + " to " +
                     std::to_string(maximum));
  return value;
}

// stod also accepts leading space, exponents such as "1e3", and the words "nan" and "inf"; the
// isfinite test is there for the last two.
double secondsOf(std::string_view name, const std::string& text) {
  std::size_t used = 0;
  // For an empty text used and the size are both 0, so it is this start value, below the range,
  // that gets it rejected.
  double value = -1;
  try {
    value = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || !std::isfinite(value) || value < 0 || value > 86400)
    throw UsageError(std::string(name) + " needs seconds from 0 to 86400");
  return value;
}

core::Bytes bytesOf(std::string_view name, std::string_view text, std::size_t size) {
  // Checking the length first keeps each two-character window in the loop inside the text; 25
  // bytes, for example, need exactly 50 digits.
  if (text.size() != size * 2) throw UsageError(std::string(name) + " needs " + std::to_string(size) + " bytes in hex");
  core::Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) {
    const auto [end, error] = std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, out[i], 16);
    // Both digits of a pair must be consumed: "4g" parses as 4 but stops one character early, and
    // is rejected here.
    if (error != std::errc() || end != text.data() + 2 * i + 2)
      throw UsageError(std::string(name) + " needs hexadecimal digits");
  }
  return out;
}

void sizeOf(std::string_view text, FakeHostOptions& options) {
  // The split is at the first x: "1280x720" gives 1280 and 720, while "1x2x3" leaves "2x3" for the
  // height, which integerOf refuses. The limit of 65535 matches the hello's 16-bit size fields.
  const auto cross = text.find('x');
  if (cross == std::string_view::npos) throw UsageError("--size needs WIDTHxHEIGHT");
  options.width = static_cast<int>(integerOf("--size", text.substr(0, cross), 1, 65535));
  options.height = static_cast<int>(integerOf("--size", text.substr(cross + 1), 1, 65535));
}

// A repeated option overwrites its earlier value, except --gamepad-output, which adds one more
// message each time.
void parseOptions(std::span<char* const> arguments, FakeHostOptions& options) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view name = arguments[i];
    // Moves the loop index past the value, so a branch must call this exactly once if its option
    // takes a value and not at all for a flag. The next argument is taken whatever it looks like:
    // "--fps --hdr" hands "--hdr" to integerOf, which rejects it.
    auto value = [&]() -> std::string {
      if (i + 1 >= arguments.size()) throw UsageError(std::string(name) + " needs a value");
      return arguments[++i];
    };
    if (name == "--codec") {
      options.codec = static_cast<std::uint8_t>(integerOf(name, value(), 2, 4));
    } else if (name == "--size") {
      sizeOf(value(), options);
    } else if (name == "--fps") {
      options.framesPerSecond = static_cast<int>(integerOf(name, value(), 1, 240));
    } else if (name == "--audio-channels") {
      // This range is wider than what the built hello can carry; hostAnnouncement reports a count
      // that cannot be encoded, unless --hello supplies the bytes.
      options.audioChannels = static_cast<int>(integerOf(name, value(), 0, 63));
    } else if (name == "--hdr") {
      options.hdr = true;
    } else if (name == "--gamepad") {
      options.gamepad = true;
    } else if (name == "--gamepad-output") {
      options.gamepadOutputs.push_back(bytesOf(name, value(), 32));
    } else if (name == "--phone") {
      options.phone = true;
    } else if (name == "--hello") {
      // The fixed length lets hostAnnouncement read byte 11 without a check of its own.
      options.hello = bytesOf(name, value(), core::ZYLHello::wireSize);
    } else if (name == "--hdr-block") {
      options.hdrBlock = bytesOf(name, value(), 25);
    } else if (name == "--key-flag") {
      options.keyFlag = static_cast<std::uint8_t>(integerOf(name, value(), 0, 255));
    } else if (name == "--no-hello") {
      options.noHello = true;
    } else if (name == "--hello-delay") {
      options.helloDelay = secondsOf(name, value());
    } else if (name == "--seconds") {
      options.seconds = secondsOf(name, value());
    } else if (name == "--linger") {
      options.linger = secondsOf(name, value());
    } else if (name == "--close-after") {
      options.closeAfter = secondsOf(name, value());
    } else if (name == "--chatter") {
      options.chatter = true;
    } else if (name == "--refuse") {
      options.refuse = true;
    } else if (name == "--media-from") {
      options.mediaFrom = value();
      if (!options.mediaFrom.starts_with("127.")) throw UsageError("--media-from needs a loopback address");
    } else if (name == "--loss") {
      options.lossEvery = static_cast<int>(integerOf(name, value(), 0, 1'000'000));
    } else {
      throw UsageError("unknown option " + std::string(name));
    }
  }
}

// BT.2020 primaries and D65 in units of 0.00002, a 1000 cd/m² display
// down to 0.005 cd/m², content light levels 1000 and 400.
core::Bytes defaultHDRBlock() {
  // One zero byte and twelve 16-bit values make 25 bytes, the length --hdr-block demands. Red's x,
  // for example, is 35400 * 0.00002 = 0.708, and the minimum luminance is 50 * 0.0001 = 0.005
  // cd/m².
  core::Bytes block;
  core::appendU8(block, 0);
  for (const std::uint16_t value : {35400, 14600,  // red
                                    8500, 39850,   // green
                                    6550, 2300,    // blue
                                    15635, 16450,  // white point
                                    1000,          // maximum luminance, cd/m²
                                    50,            // minimum luminance, 0.0001 cd/m²
                                    1000, 400})    // MaxCLL, MaxFALL
    core::appendU16(block, value);
  return block;
}

}  // namespace

// Expects the arguments without the program name, since the first entry is read as the mode.
FakeHostArguments parseFakeHostArguments(std::span<char* const> arguments) {
  FakeHostArguments parsed;
  if (arguments.empty()) throw UsageError("missing mode: tls or plain");
  const std::string_view mode = arguments[0];
  std::span<char* const> rest;
  if (mode == "tls") {
    // Four entries are the mode and its three operands. They are taken by position, so an option
    // placed among them would be read as an operand.
    if (arguments.size() < 4) throw UsageError("tls needs KEYCHAIN NAMESPACE PLAYER_FINGERPRINT");
    parsed.keychain = arguments[1];
    parsed.nameSpace = arguments[2];
    parsed.playerFingerprint = arguments[3];
    rest = arguments.subspan(4);
  } else if (mode == "plain") {
    parsed.plain = true;
    rest = arguments.subspan(1);
  } else {
    throw UsageError("unknown mode " + std::string(mode));
  }
  parseOptions(rest, parsed.options);
  // The default of 1 stands for "not given", so a plain host with an explicit --key-flag 1 passes
  // as well.
  if (parsed.plain && parsed.options.keyFlag != 1) throw UsageError("--key-flag has no meaning for a plain host");
  if (parsed.plain && parsed.options.phone) throw UsageError("--phone belongs to the TLS host");
  if (!parsed.plain && parsed.options.chatter) throw UsageError("--chatter belongs to the plain host");
  if (parsed.plain && parsed.options.refuse) throw UsageError("--refuse belongs to the TLS host");
  if (parsed.plain && !parsed.options.gamepadOutputs.empty())
    throw UsageError("--gamepad-output belongs to the TLS host");
  return parsed;
}

HostAnnouncement hostAnnouncement(const FakeHostOptions& options, bool plain) {
  HostAnnouncement announcement;
  const core::CodecSample* sample = nullptr;
  // An HDR request falls back to the second lookup when the first finds nothing, and the built
  // hello still says HDR. The announcement keeps this bare pointer, so the sample has to outlive
  // it.
  if (options.hdr) sample = core::findCodecSample(options.codec, options.width, options.height, 10);
  if (sample == nullptr) sample = core::findCodecSample(options.codec, options.width, options.height, 8);
  if (sample == nullptr)
    throw UsageError("no built-in key frame for codec " + std::to_string(options.codec) + " at " +
                     std::to_string(options.width) + "x" + std::to_string(options.height));
  announcement.sample = sample;

  if (options.hello) {
    // Hello bytes from the command line go out as given and are not compared with the chosen key
    // frame or the other options.
    announcement.hello = *options.hello;
  } else {
    try {
      announcement.hello = core::ZYLHello({.width = static_cast<std::uint16_t>(sample->width),
                                           .height = static_cast<std::uint16_t>(sample->height),
                                           .framesPerSecond = static_cast<std::uint16_t>(options.framesPerSecond),
                                           .codec = options.codec,
                                           .audioChannels = static_cast<std::uint8_t>(options.audioChannels),
                                           .hdr = options.hdr,
                                           .androidHost = plain || options.phone,
                                           .extendedGamepad = options.gamepad || !options.gamepadOutputs.empty()})
                               .encoded();
    } catch (const core::ZYLProtocolError&) {
      throw UsageError("the hello cannot carry these options (audio channels 0, 2, 6 or 8; no --gamepad on a plain "
                       "host); use --hello");
    }
  }
  // The bit is read from the final bytes, not from options.hdr, so it also holds for a hello given
  // by hand: 0x81 in byte 11 brings a block, 0x01 brings none even with --hdr or --hdr-block.
  if ((announcement.hello[11] & kHelloHDRBit) != 0) announcement.hdrBlock = options.hdrBlock.value_or(defaultHDRBlock());
  return announcement;
}

}  // namespace zyl::test
