// One received line of the local access protocol, through every reader the
// protocol has: the object reader, the member readers, the reply check,
// the trust record, the envelope and its C entry point. Whatever a reader
// accepts must be written back to a form it accepts again unchanged.
#include <string>

#include "fuzz/fuzz_target.hpp"
#include "platform/json.hpp"
#include "smart-bridge/local/desktop_error.hpp"
#include "smart-bridge/local/local_envelope.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/protocol/local_envelope_bytes.h"
#include "stream-core/protocol/local_trust_record.hpp"
#include "stream-core/protocol/local_wire.hpp"

namespace {

namespace wire = zyl::core::ZYLLocalWire;
using zyl::core::ZYLControlError;
using zyl::platform::Json;
using zyl::platform::JsonError;

// The two keys differ so that a reply naming them the wrong way round cannot pass replyCheck.
const std::string kLocalKey(64, 'a');
const std::string kPeerKey(64, 'b');

// The kinds tolerated where a call may both check and write. Readers with a narrower contract
// compare the kind themselves, so widening this set does not loosen them.
bool controlFailure(const ZYLControlError& error) {
  return error.kind() == ZYLControlError::Case::invalidRequest ||
         error.kind() == ZYLControlError::Case::invalidResponse ||
         error.kind() == ZYLControlError::Case::responseTooLarge;
}

bool plainText(const std::string& text) {
  // The bytes must be unsigned: where char is signed, the UTF-8 byte 0xC3 would read as -61, fall
  // below 0x20 and be taken for a control character.
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// Gives every member to all four typed readers, whatever its type. Each reader has its own try
// block, so a refusal by one does not skip the next.
void memberReaders(const Json& object) {
  for (const auto& item : object.items()) {
    const Json& value = wire::member(object, item.key());
    // Compares addresses, not values: member must hand out a reference into the object, never a
    // copy.
    ZYL_FUZZ_CHECK(&value == &item.value());
    try {
      const std::string text = wire::text(value, 64, true);
      ZYL_FUZZ_CHECK(text.size() <= 64 && plainText(text));
    } catch (const ZYLControlError& error) {
      ZYL_FUZZ_CHECK(error.kind() == ZYLControlError::Case::invalidRequest);
    }
    try {
      const std::string hex = wire::hex(value, 32, true);
      // Either nothing or exactly 32 lower-case digits; a 31-digit or upper-case result fails.
      ZYL_FUZZ_CHECK(hex.empty() || (hex.size() == 32 && hex.find_first_not_of("0123456789abcdef") == std::string::npos));
    } catch (const ZYLControlError& error) {
      ZYL_FUZZ_CHECK(error.kind() == ZYLControlError::Case::invalidRequest);
    }
    try {
      wire::integer(value);
      // Holds in one direction only: what is accepted must be an integer, while an integer may
      // still be refused. A value such as 1.0 is held as a float, so accepting it would fail here.
      ZYL_FUZZ_CHECK(value.is_number_integer());
    } catch (const ZYLControlError& error) {
      ZYL_FUZZ_CHECK(error.kind() == ZYLControlError::Case::invalidRequest);
    }
    try {
      wire::flag(value);
      ZYL_FUZZ_CHECK(value.is_boolean());
    } catch (const ZYLControlError& error) {
      ZYL_FUZZ_CHECK(error.kind() == ZYLControlError::Case::invalidRequest);
    }
  }
  // An absent member reads as null instead of throwing.
  ZYL_FUZZ_CHECK(wire::member(object, "\x01 surely absent").is_null());
}

void lines(const Json& object) {
  try {
    const std::string plain = wire::line(object, wire::kMaximumLine);
    ZYL_FUZZ_CHECK(plain.size() < wire::kMaximumLine && plain.back() == '\n');
    // The line's own newline is cut off before reading back, and the comparison is between JSON
    // values, not text.
    ZYL_FUZZ_CHECK(wire::object(std::string_view(plain).substr(0, plain.size() - 1), wire::kMaximumLine) == object);
  } catch (const ZYLControlError& error) {
    // The object has already passed the reader, so size is the only control failure left for
    // writing it.
    ZYL_FUZZ_CHECK(error.kind() == ZYLControlError::Case::responseTooLarge);
  } catch (const JsonError&) {
  }
  try {
    const std::string canonical = wire::envelopeLine(object, wire::kMaximumLine);
    ZYL_FUZZ_CHECK(canonical.back() == '\n');
    // A view into canonical, which must stay alive and unchanged while bytes is used. It leaves
    // out the newline because the C entry point neither takes nor counts one here.
    const std::string_view bytes = std::string_view(canonical).substr(0, canonical.size() - 1);
    // The canonical line reads back as the same object and is its own canonical form.
    ZYL_FUZZ_CHECK(wire::object(bytes, wire::kMaximumLine) == object);
    ZYL_FUZZ_CHECK(wire::envelopeLine(object, wire::kMaximumLine) == canonical);
    // One byte more than the expected result: canonical text of 10 bytes gets an 11-byte buffer,
    // and the call must return 10.
    std::string again(bytes.size() + 1, '\0');
    ZYL_FUZZ_CHECK(zyl_apple_local_envelope_bytes(bytes.data(), bytes.size(), again.data(), again.size()) ==
                   bytes.size());
    ZYL_FUZZ_CHECK(std::string_view(again).substr(0, bytes.size()) == bytes);
  } catch (const ZYLControlError& error) {
    ZYL_FUZZ_CHECK(controlFailure(error));
  } catch (const JsonError&) {
  }
}

// The received object plays the reply to one fixed request, so it passes only by repeating that
// request's values. The id and nonce use different digits, which shows up a mix-up of the two.
void replyCheck(const Json& reply) {
  const Json request = {{"product", "ZYLStreamLocalAccess"}, {"version", 4},
                        {"command", "requestFirstStream"},   {"requestId", std::string(32, '1')},
                        {"nonce", std::string(32, '2')},     {"initiatorId", "player-1"},
                        {"initiatorRole", "player"},         {"targetId", "host-1"},
                        {"targetRole", "host"},              {"targetKey", kPeerKey}};
  try {
    const std::string state = wire::replyState(reply, request, kLocalKey, kPeerKey);
    ZYL_FUZZ_CHECK(!state.empty() && plainText(state));
    // at throws on a missing member and that exception is not caught here, so an accepted reply
    // without these fields also ends the run.
    ZYL_FUZZ_CHECK(reply.at("initiatorKey") == kLocalKey && reply.at("targetKey") == kPeerKey);
    ZYL_FUZZ_CHECK(reply.at("requestId") == request.at("requestId") && reply.at("nonce") == request.at("nonce"));
  } catch (const ZYLControlError& error) {
    ZYL_FUZZ_CHECK(controlFailure(error));
  }
}

void trustRecord(const Json& object) {
  try {
    const auto record = zyl::core::ZYLLocalTrustRecord::parse(object);
    // Parsing repairs nothing, so writing gives back the very object.
    ZYL_FUZZ_CHECK(record.json() == object);
    ZYL_FUZZ_CHECK(zyl::core::ZYLLocalTrustRecord::parse(record.json()) == record);
    // Intersecting leaves the set unchanged only if it is a subset: mouse and keyboard against an
    // available mouse alone would shrink to the mouse and fail.
    ZYL_FUZZ_CHECK(record.inputDevices.intersect(record.availableInputs) == record.inputDevices);
    // Compared with itself the pair must match, which leaves revocation as the only ground for
    // refusal.
    ZYL_FUZZ_CHECK(record.authorizesSamePair(record) == !record.revoked);
  } catch (const ZYLControlError& error) {
    ZYL_FUZZ_CHECK(error.kind() == ZYLControlError::Case::invalidRequest ||
                   error.kind() == ZYLControlError::Case::invalidResponse);
  }
}

void envelope(const Json& object, std::string_view received) {
  // Declared outside the try block because it also serves as a flag: still empty afterwards means
  // that the class did not accept the object.
  std::string bytes;
  try {
    const auto parsed = zyl::local::Envelope::parse(object);
    ZYL_FUZZ_CHECK(parsed.json() == object);
    bytes = parsed.bytes();
    ZYL_FUZZ_CHECK(zyl::local::Envelope::parse(zyl::platform::parseJson(bytes)).bytes() == bytes);
  } catch (const zyl::desktop::Error&) {
  } catch (const JsonError&) {
  } catch (const nlohmann::json::exception&) {
  }
  // The C entry point agrees with the class on the received text itself.
  std::string output(received.size() + 1, '\0');
  // Called even when the class refused the object, so the entry point meets that text too; only
  // the comparison is skipped.
  const std::size_t written =
      zyl_apple_local_envelope_bytes(received.data(), received.size(), output.data(), output.size());
  if (bytes.empty()) return;
  // The buffer is sized from the received text, and the canonical form may be longer. For 40
  // received bytes, a count of 41 or more is not compared.
  if (written != 0 && written < output.size()) ZYL_FUZZ_CHECK(std::string_view(output).substr(0, written) == bytes);
}

}  // namespace

ZYL_FUZZ_TARGET(local_access) {
  const std::string_view received(reinterpret_cast<const char*>(input.data()), input.size());
  if (received.empty()) {
    // The length governs, not the pointer: with length 0 the braces must not be read, and a null
    // output of size 0 must be accepted.
    ZYL_FUZZ_CHECK(zyl_apple_local_envelope_bytes("{}", 0, nullptr, 0) == 0);
    return;
  }
  Json object;
  try {
    object = wire::object(received, wire::kMaximumLine);
    ZYL_FUZZ_CHECK(object.is_object() && received.size() < wire::kMaximumLine);
  } catch (const ZYLControlError& error) {
    // Reading the line fails as invalidResponse, unlike the member readers, which fail as
    // invalidRequest.
    ZYL_FUZZ_CHECK(error.kind() == ZYLControlError::Case::invalidResponse);
    return;
  } catch (const JsonError&) {
    return;
  }
  memberReaders(object);
  lines(object);
  replyCheck(object);
  trustRecord(object);
  envelope(object, received);
}
