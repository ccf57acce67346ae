// What a peer sends a smart session inside its pinned TLS: a control line,
// and the certificate it presents. The first byte picks the reader.
//
// Even: a client and a server channel finish their handshake over a pair of
// byte streams (cut into small pieces when the input says so); the server
// sends the input's pieces, each its own TLS record, and the client reads
// one line under the input's maximum. The line is accepted exactly when the
// bytes before its line feed parse alone; a line feed with bytes behind it
// in what has arrived is "control_framing"; more than the maximum without a
// line feed is "control_limit", and fewer leaves the read waiting into
// "tls_timeout" (on a test clock, so no real time passes).
//
// Odd: the rest is a DER certificate; the pin check accepts it only for
// the fingerprint of its own P-256 key, never for another.
#include <string>
#include <string_view>
#include <vector>

#include <openssl/x509.h>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "smart-client/streams/smart_control.hpp"
#include "smart-client/streams/smart_tls_pin.hpp"
#include "smart-client/streams/tests/support/channel_pair.hpp"

namespace {

using zyl::fuzz::FuzzInput;
using zyl::platform::Json;
namespace control = zyl::smart::ZYLSmartControl;
namespace pin = zyl::smart::ZYLSmartTLSPin;

// How reading or parsing ended: "ok" with the object, or the failure's word.
struct Ending {
  std::string word;
  Json object;
};

template <typename Read>
Ending endingOf(Read read) {
  try {
    return {"ok", read()};
  } catch (const zyl::smart::ZYLSmartError& error) {
    return {error.code(), {}};
  } catch (const zyl::smart::DesktopWire::Failure& failure) {
    return {failure.what(), {}};
  } catch (const zyl::platform::JsonError&) {
    return {"json_error", {}};
  }
}

std::int64_t maximumFrom(FuzzInput& in) {
  switch (in.u8() % 5) {
    case 0: return 1 + in.u8();
    case 1: return 1 + in.u16();
    case 2: return static_cast<std::int64_t>(control::kLargestReply);
    case 3: return control::kLargestLine;
    default: return in.flag() ? 0 : control::kLargestLine + 1;
  }
}

void controlLine(FuzzInput& in) {
  const std::int64_t maximum = maximumFrom(in);
  zyl::test::smart::Wire wire;
  if (in.u8() % 4 == 0) wire.split = 1 + in.u8() % 16;
  std::vector<std::string> pieces(1 + in.u8() % 6);
  for (auto& piece : pieces) {
    const auto bytes = in.chunk();
    piece.assign(bytes.begin(), bytes.end());
  }
  const auto rest = in.rest();
  pieces.back().append(rest.begin(), rest.end());
  std::string sent;
  for (const auto& piece : pieces) sent += piece;

  zyl::test::smart::ChannelSetup setup;
  setup.wire = wire;
  zyl::test::smart::ChannelPair pair(setup);
  // The handshake polls on the real clock; a machine too busy to finish it
  // in time says nothing about the line reader.
  const auto handshake = pair.handshake();
  if (!handshake.client.empty() || !handshake.server.empty()) return;
  for (const auto& piece : pieces)
    if (!piece.empty())
      pair.server->send(zyl::platform::ByteView(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()));

  // From here a waiting read spins through its 6 s on the test clock.
  zyl::platform::ScopedTestClock clock;
  const Ending read = endingOf([&] { return control::line(*pair.client, maximum); });

  if (maximum < 1 || maximum > control::kLargestLine) {
    ZYL_FUZZ_CHECK(read.word == "control_limit");
    return;
  }
  const auto max = static_cast<std::size_t>(maximum);
  const auto end = sent.find('\n');
  if (end == std::string::npos || end > max) {
    ZYL_FUZZ_CHECK(read.word == (sent.size() > max ? "control_limit" : "tls_timeout"));
    return;
  }
  if (read.word == "control_framing") {
    ZYL_FUZZ_CHECK(end + 1 < sent.size());
    return;
  }
  const Ending alone =
      endingOf([&] { return zyl::smart::DesktopWire::object(std::string_view(sent).substr(0, end), max); });
  ZYL_FUZZ_CHECK(read.word == alone.word);
  ZYL_FUZZ_CHECK(read.object == alone.object);
  if (read.word == "ok") ZYL_FUZZ_CHECK(read.object.is_object());
}

void pinCheck(FuzzInput& in) {
  const auto der = in.rest();
  const unsigned char* cursor = der.data();
  zyl::smart::impl::UniqueX509 leaf(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
  if (!leaf) return;
  const auto own = pin::fingerprint(X509_get0_pubkey(leaf.get()));
  if (own) ZYL_FUZZ_CHECK(pin::wellFormed(*own));
  const std::string pinned = own.value_or(std::string(64, 'a'));
  const bool accepted = pin::matches(leaf.get(), pinned);
  if (accepted) ZYL_FUZZ_CHECK(own.has_value());
  std::string other = pinned;
  other.back() = other.back() == '0' ? '1' : '0';
  ZYL_FUZZ_CHECK(!pin::matches(leaf.get(), other));
}

}  // namespace

ZYL_FUZZ_TARGET(smart_control_line) {
  FuzzInput in(input);
  if (in.u8() % 2 == 0)
    controlLine(in);
  else
    pinCheck(in);
}
