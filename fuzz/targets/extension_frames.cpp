// The extension channel's frames as a player sends them: the 24-byte header,
// the payload object, decimal texts, the binding document and the host's
// offer. What decodes encodes back to the same thing.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "platform/json.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/desktop/extension_wire.hpp"

namespace {

using namespace zyl::host;
using zyl::platform::Json;
namespace Wire = zyl::smart::DesktopWire;

// The view covers the input's own bytes without a copy, so it must not outlive them. The size is
// passed explicitly, so zero bytes inside the text are kept.
std::string_view textOf(zyl::fuzz::Input bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Only Wire::Failure counts as a refusal; any other exception leaves this function.
void header(zyl::fuzz::Input bytes) {
  try {
    const auto decoded = ExtensionWire::Header::decode(zyl::platform::ByteView(bytes.data(), bytes.size()));
    const auto encoded = decoded.encoded();
    // The size is compared first because std::equal walks the encoded length and would read past a
    // shorter input. It also means decode has to refuse trailing bytes.
    ZYL_FUZZ_CHECK(bytes.size() == encoded.size() && std::equal(encoded.begin(), encoded.end(), bytes.begin()));
    ZYL_FUZZ_CHECK(decoded.sequence >= 1 && decoded.size <= ExtensionWire::maximumPayload && decoded.flags == 0);
    // A zero size is accepted only with kEmpty. The reverse, kEmpty with a nonzero size, is not
    // checked here.
    ZYL_FUZZ_CHECK(decoded.size != 0 || decoded.kind == ExtensionWire::kEmpty);
  } catch (const Wire::Failure&) {
  }
}

// The payload object, or nothing when the reader refuses it.
std::optional<Json> payload(zyl::fuzz::Input bytes) {
  try {
    Json document = ExtensionWire::object(textOf(bytes));
    ZYL_FUZZ_CHECK(document.is_object() && !bytes.empty() && bytes.size() <= ExtensionWire::maximumPayload);
    return document;
  } catch (const Wire::Failure&) {
  } catch (const zyl::platform::JsonError&) {
  }
  return std::nullopt;
}

// The round trip is compared as parsed values, not as text, since spacing and escapes in the input
// may differ from what encode writes.
void object(zyl::fuzz::Input bytes) {
  const auto document = payload(bytes);
  if (!document) return;
  try {
    const std::string encoded = ExtensionWire::encode(*document);
    ZYL_FUZZ_CHECK(ExtensionWire::object(encoded) == *document);
  } catch (const Wire::Failure&) {
    // Larger once written compactly than the limit allows.
  }
}

// The raw text is wrapped as a string member because decimal reads a named field. Comparing with
// to_string demands the one canonical spelling: "7" may pass, while "007", "+7" or a number beyond
// 64 bits has to be refused.
void decimal(zyl::fuzz::Input bytes) {
  const Json document{{"n", std::string(textOf(bytes))}};
  try {
    const std::uint64_t value = ExtensionWire::decimal(document, "n");
    ZYL_FUZZ_CHECK(std::to_string(value) == textOf(bytes));
  } catch (const Wire::Failure&) {
  }
}

void binding(zyl::fuzz::Input bytes) {
  const auto document = payload(bytes);
  if (!document) return;
  try {
    // The result is ignored: returning without a throw is what marks the document as accepted, and
    // the next check then applies.
    ExtensionWire::binding(*document);
    ZYL_FUZZ_CHECK(document->size() == 7 && document->at("product") == "ZYLStreamDesktop");
  } catch (const Wire::Failure&) {
  }
}

void offer(zyl::fuzz::Input bytes) {
  const auto document = payload(bytes);
  if (!document) return;
  try {
    const auto offered = ExtensionWire::extensions(*document);
    // Port and scopes are either both zero or both nonzero. Together with the next check, an
    // available gamepad therefore implies a port as well.
    ZYL_FUZZ_CHECK((offered.port != 0) == (offered.scopes != 0));
    ZYL_FUZZ_CHECK(!offered.gamepadAvailable || offered.scopes != 0);
  } catch (const Wire::Failure&) {
  }
}

}  // namespace

// The first byte picks the reader and the rest is its data, so a saved input needs that leading
// byte: 7 gives 7 % 5 = 2, the decimal text. Reordering the cases changes what saved inputs
// exercise.
ZYL_FUZZ_TARGET(extension_frames) {
  zyl::fuzz::FuzzInput in(input);
  const std::uint8_t choice = in.u8();
  const auto bytes = in.rest();
  switch (choice % 5) {
    case 0: header(bytes); break;
    case 1: object(bytes); break;
    case 2: decimal(bytes); break;
    case 3: binding(bytes); break;
    default: offer(bytes); break;
  }
}
