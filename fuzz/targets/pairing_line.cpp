// One line of the code pairing dialogue as the peer sent it, and the
// exchange data it carries.
#include "fuzz/fuzz_target.hpp"
#include "platform/keychain.hpp"
#include "platform/json.hpp"
#include "stream-core/pairing/device_pairing.hpp"
#include "stream-core/pairing/impl/pairing_messages.hpp"

namespace {

using namespace zyl::core;
using zyl::platform::Json;

bool invalidMessage(const ZYLDevicePairingError& error) {
  return error.kind() == ZYLDevicePairingError::Case::invalidMessage;
}

}  // namespace

ZYL_FUZZ_TARGET(pairing_line) {
  Json message;
  try {
    message = impl::decodePairingMessage(zyl::platform::ByteView(input.data(), input.size()));
  } catch (const zyl::platform::JsonError&) {
    return;
  } catch (const ZYLDevicePairingError& error) {
    ZYL_FUZZ_CHECK(invalidMessage(error));
    return;
  }
  ZYL_FUZZ_CHECK(message.is_object());
  // A message that fits a line goes out and reads back as the same object.
  try {
    const auto line = impl::encodePairingMessage(message);
    ZYL_FUZZ_CHECK(!line.empty() && line.back() == '\n' && line.size() <= impl::kPairingLineLimit);
    ZYL_FUZZ_CHECK(impl::decodePairingMessage(zyl::platform::ByteView(line.data(), line.size() - 1)) == message);
  } catch (const ZYLDevicePairingError& error) {
    ZYL_FUZZ_CHECK(invalidMessage(error));
  } catch (const zyl::platform::JsonError&) {
  }
  try {
    const std::vector<std::uint8_t> data = impl::pairingData(message);
    ZYL_FUZZ_CHECK(data.size() <= impl::kPairingDataBytes);
    ZYL_FUZZ_CHECK(impl::pairingDataText(data) == message.at("data").get<std::string>());
  } catch (const ZYLDevicePairingError& error) {
    ZYL_FUZZ_CHECK(invalidMessage(error));
  }
}
