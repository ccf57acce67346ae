// Discovery replies from anyone on the local network, read as a host and as
// a receiver record.
#include <cctype>
#include <string>

#include "fuzz/fuzz_target.hpp"
#include "stream-core/discovery/discovery_datagrams.hpp"

namespace {

using namespace zyl::core;

constexpr const char* kSender = "192.168.1.20";

bool lowerCase(const std::string& text) {
  // The unsigned type matters: std::isupper is undefined for negative values, which bytes above
  // 127 would give as plain char. Empty text passes.
  for (unsigned char c : text)
    if (std::isupper(c)) return false;
  return true;
}

}  // namespace

ZYL_FUZZ_TARGET(discovery_reply) {
  const std::string_view datagram(reinterpret_cast<const char*>(input.data()), input.size());
  const std::string sender = kSender;
  if (const auto host = ZYLDiscoveredHost::parse(datagram, sender)) {
    // The record's address must be the sender's, whatever the datagram says about itself.
    ZYL_FUZZ_CHECK(host->address == sender);
    ZYL_FUZZ_CHECK(!host->id.empty());
    ZYL_FUZZ_CHECK(host->launchModes.contains("desktop"));
    ZYL_FUZZ_CHECK(lowerCase(host->operatingSystem) && lowerCase(host->mode));
    // A second parse of the same bytes must give an equal record, so the result depends on nothing
    // left from the first.
    ZYL_FUZZ_CHECK(ZYLDiscoveredHost::parse(datagram, sender) == host);
  }
  // Tried even when the host parse succeeded, as neither reading rules out the other here.
  if (const auto receiver = ZYLDiscoveredReceiver::parse(datagram, sender)) {
    ZYL_FUZZ_CHECK(receiver->address == sender);
    ZYL_FUZZ_CHECK(!receiver->id.empty());
    ZYL_FUZZ_CHECK(ZYLDiscoveredReceiver::parse(datagram, sender) == receiver);
  }
}
