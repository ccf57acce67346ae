// The metadata document, its acceptance, and the input-packet rule.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "documents.hpp"
#include "webrtc-peer/channel_messages.hpp"
#include "webrtc-peer/channel_names.hpp"

namespace zyl::internet::webrtc {
namespace {

using platform::Json;

// Serves as the stream id throughout these tests. It has 32 characters, as the local document's
// attempt id does.
const std::string kId(32, 'e');

// The last argument of stream_metadata sets the direction: false gives from player-native to
// host-native, true gives from the host's id to the player's. The document decides which other
// members appear. A local one brings issuer, attempt_id and the two native_ members, an internet
// one access_request_id, room_id and pairing_generation.
TEST(ChannelMessages, MetadataCopiesTheConnectionsOwnMembers) {
  const auto local = stream_metadata(test::local_document(), "control", kId, false);
  // Comparing text pins the exact form: members in alphabetical order, no spaces, and the epoch
  // and version as bare numbers. The runs of 1s and 2s would show it if the session id and the
  // generation were swapped.
  EXPECT_EQ(platform::writeJsonSorted(local),
            "{\"attempt_id\":\"0123456789abcdef0123456789abcdef\",\"from\":\"player-native\",\"id\":\"" + kId +
                "\",\"issuer\":\"local\",\"kind\":\"control\",\"native_authorization_generation\":\"" +
                std::string(32, '2') + "\",\"native_session_id\":\"" + std::string(32, '1') +
                "\",\"to\":\"host-native\",\"transport_epoch\":1,\"version\":3}");
  const auto internet = stream_metadata(test::internet_document(), "callback", kId, true);
  EXPECT_EQ(internet,
            (Json{{"version", 3}, {"kind", "callback"}, {"id", kId}, {"transport_epoch", 1},
                  {"access_request_id", "01234567-89ab-cdef-0123-456789abcdef"}, {"room_id", "room-1"},
                  {"pairing_generation", 1}, {"from", "host-device"}, {"to", "player-device"}}));
  // A member absent from the configuration has to throw, so that no metadata goes out with a gap
  // in it.
  auto without_room = test::internet_document();
  without_room.erase("room_id");
  EXPECT_THROW(stream_metadata(without_room, "control", kId, true), Json::exception) << "a missing member";
}

// expected_metadata turns this side's own document into the one the peer must send, by exchanging
// from and to. The peer's text is built separately with the direction flag flipped, so a match
// shows that both routes agree.
TEST(ChannelMessages, AcceptsOnlyThePeersOwnDocument) {
  const auto own = stream_metadata(test::local_document(), "control", kId, true);
  const auto expected = expected_metadata(own);
  const auto peer = platform::writeJsonSorted(stream_metadata(test::local_document(), "control", kId, false));
  auto as_float = stream_metadata(test::local_document(), "control", kId, false);
  as_float["version"] = 3.0;
  // Works on a copy of the expected document, so each row differs from a match in one member: an
  // existing name is overwritten, and a new one such as x is added.
  const auto changed = [&](const char* name, Json value) {
    auto document = expected;
    document[name] = std::move(value);
    return platform::writeJsonSorted(document);
  };
  // The spaces go in after the opening brace, where JSON permits them, so the members are
  // unchanged and only the length can cause the refusal. The padding brings the text to one byte
  // over kLargestMetadata. The peer's text must be shorter than that, or the unsigned subtraction
  // would wrap.
  auto padded = peer;
  padded.insert(1, std::string(kLargestMetadata + 1 - padded.size(), ' '));
  struct Case {
    const char* name;
    std::string message;
    bool input_packets;
    MetadataVerdict verdict;
  };
  // The last two rows send the same 40 bytes, which are not JSON. With input_packets true they are
  // ignored, because a packet may overtake the metadata there; with false they count as a
  // mismatch.
  const Case cases[] = {
      {"the peer's document", peer, false, MetadataVerdict::kMatch},
      {"members in another order", expected.dump(), false, MetadataVerdict::kMatch},
      {"3 written as 3.0", as_float.dump(), false, MetadataVerdict::kMatch},
      {"2,049 bytes", padded, false, MetadataVerdict::kMismatch},
      {"malformed", peer.substr(0, peer.size() - 1), false, MetadataVerdict::kMismatch},
      {"from and to not exchanged", platform::writeJsonSorted(own), false, MetadataVerdict::kMismatch},
      {"version 4", changed("version", 4), false,
       MetadataVerdict::kMismatch},
      {"a member more", changed("x", 1), false,
       MetadataVerdict::kMismatch},
      {"a packet before it on an input channel", std::string(40, '\x01'), true, MetadataVerdict::kIgnored},
      {"a packet on another channel", std::string(40, '\x01'), false, MetadataVerdict::kMismatch},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(accept_metadata(expected, row.message, row.input_packets), row.verdict) << row.name;
  }
}

// A packet is valid from 32 to 1,200 bytes, both ends included, if its tag suits the channel and
// the receiving side. On input the host takes 3 and the player 4; on input-ordered both take 5.
// The media-control row has a good length and tag 5 and is still refused.
TEST(ChannelMessages, InputPacketsCarryTheirChannelsTag) {
  struct Case {
    const char* kind;
    std::size_t length;
    std::uint8_t tag;
    bool at_host;
    bool valid;
  };
  const Case cases[] = {
      {"input", 32, 3, true, true},          {"input", 1'200, 3, true, true},
      {"input", 31, 3, true, false},         {"input", 1'201, 3, true, false},
      {"input", 64, 4, true, false},         {"input", 64, 4, false, true},
      {"input", 64, 3, false, false},        {"input-ordered", 64, 5, true, true},
      {"input-ordered", 64, 5, false, true}, {"input-ordered", 64, 3, true, false},
      {"media-control", 64, 5, true, false},
  };
  for (const auto& row : cases) {
    std::vector<std::uint8_t> bytes(row.length, 0);
    // The tag sits at offset 4. The other bytes stay zero, so a row's result depends on its kind,
    // length, tag and side alone.
    if (row.length > 4) bytes[4] = row.tag;
    EXPECT_EQ(valid_input_packet(row.kind, bytes.data(), bytes.size(), row.at_host), row.valid)
        << row.kind << " " << row.length << " tag " << int(row.tag) << (row.at_host ? " at the host" : " at the player");
  }
}

TEST(ChannelMessages, LabelsSplitIntoKindAndStreamId) {
  EXPECT_EQ(channel_label("control", kId), "zyl2:control:" + kId);
  EXPECT_EQ(channel_kind("zyl2:control:" + kId), "control");
  EXPECT_EQ(channel_stream_id("zyl2:control:" + kId), kId);
  EXPECT_EQ(channel_stream_id("zyl2:control:a:b"), "a:b") << "everything after the second colon";
  // Without a second colon there is no id, and the result is an empty string.
  EXPECT_EQ(channel_stream_id("zyl2:control"), "");
  // The kind matters as well as the first argument: with true, control gets the local protocol
  // while input-ordered gets the input one.
  EXPECT_EQ(channel_protocol(true, "input-ordered"), "zyl-stream-input-v2");
  EXPECT_EQ(channel_protocol(true, "control"), "zyl-stream-local-v1");
  EXPECT_EQ(channel_protocol(false, "control"), "zyl-stream-v2");
}

}  // namespace
}  // namespace zyl::internet::webrtc
