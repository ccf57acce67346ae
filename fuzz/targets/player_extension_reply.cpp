// The player's extension channel reading a host's replies: a bound channel
// over a scripted connection whose replies come from the input, either raw
// or behind a header that matches the request. Never a crash, never a read
// beyond what a checked header allows, and a closed channel stays closed.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "platform/json.hpp"
#include "stream-host/desktop/extension_wire.hpp"
#include "stream-player/extensions/extension_channel.hpp"
#include "stream-player/extensions/tests/support/scripted_byte_connection.hpp"

namespace {

using zyl::platform::Bytes;
using zyl::platform::Json;
using zyl::player::ExtensionChannel;
namespace Frame = zyl::host::ExtensionWire;

const std::string kHostKey(64, 'a');
constexpr int kLargestExchanges = 16;

void put(Bytes& bytes, std::uint64_t value, int count) {
  for (int i = count - 1; i >= 0; --i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A reply frame around `payload`, its fields as given (no checks).
Bytes replyFrame(std::uint16_t kind, std::uint32_t flags, std::uint64_t sequence, std::span<const std::uint8_t> payload) {
  Bytes bytes{'Z', 'E', 'Q', '1', 0, 2};
  put(bytes, kind, 2);
  put(bytes, payload.size(), 4);
  put(bytes, flags, 4);
  put(bytes, sequence, 8);
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

bool fails(ExtensionChannel& channel, const Json& request, std::uint16_t kind) {
  try {
    channel.requestBlocking(request, kind);
    return false;
  } catch (const std::exception&) {
    return true;
  }
}

}  // namespace

ZYL_FUZZ_TARGET(player_extension_reply) {
  zyl::fuzz::FuzzInput in(input);
  auto connection = std::make_shared<zyl::test::ScriptedByteConnection>(kHostKey, true);
  zyl::player::DesktopTarget target;
  target.fingerprint = kHostKey;
  target.localID = "player-1";
  target.internetAuthority = [] {};
  const std::string binding = R"({"sourceGeneration":"gen-1","status":"ok"})";
  connection->script(replyFrame(Frame::kControlReply, 0, 1,
                                std::span(reinterpret_cast<const std::uint8_t*>(binding.data()), binding.size())));
  const auto channel = ExtensionChannel::over(connection, target, {std::string(32, 'b'), std::string(32, 'c'), "gen-1"});

  for (int step = 0; step < kLargestExchanges && !in.empty(); ++step) {
    const std::uint8_t mode = in.u8();
    const std::uint16_t kind = (mode & 1) != 0 ? Frame::kInputRequest : Frame::kControlRequest;
    if ((mode & 2) != 0) {
      const std::uint16_t replyKind = (mode & 4) != 0 ? in.u16() : static_cast<std::uint16_t>(kind + 1);
      const std::uint32_t flags = (mode & 8) != 0 ? in.u32() : 0;
      const std::uint64_t sequence = (mode & 16) != 0 ? in.u64() : channel->sequence() + 1;
      connection->script(replyFrame(replyKind, flags, sequence, in.chunk()));
    } else {
      connection->script(zyl::fuzz::copyOf(in.chunk()));
    }
    const bool wasClosed = connection->closed();
    const bool failed = fails(*channel, Json{{"op", kind == Frame::kInputRequest ? "input" : "state"}}, kind);
    ZYL_FUZZ_CHECK(!wasClosed || failed);
    ZYL_FUZZ_CHECK(connection->largestRead() <= static_cast<std::int64_t>(Frame::maximumPayload));
  }
}
