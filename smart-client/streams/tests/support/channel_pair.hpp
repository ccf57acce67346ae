#pragma once
// A client and a server TLS channel over one simulated data channel, each
// with its own fence and the process's test identity of its kind, each pinning the other's
// fingerprint (or, when told, that fingerprint with its last digit changed).
#include <memory>
#include <string>

#include "smart-client/bridge/smart_fence.hpp"
#include "smart-client/streams/smart_tls_channel.hpp"
#include "smart-client/streams/tests/support/stream_pair.hpp"
#include "smart-client/streams/tests/support/test_identity.hpp"

namespace zyl::test::smart {

struct ChannelSetup {
  Wire wire;
  IdentityKind clientKind = IdentityKind::device;
  IdentityKind serverKind = IdentityKind::device;
  bool clientPinOffByOne = false;  // the client expects another server key
  bool serverPinOffByOne = false;  // the server expects another client key
};

class ChannelPair {
 public:
  explicit ChannelPair(ChannelSetup setup = {});

  // Both handshakes at once: each side's failure word, empty for success.
  struct Outcome {
    std::string client;
    std::string server;
  };
  Outcome handshake();

  StreamPair streams;
  const TestIdentity& clientIdentity;
  const TestIdentity& serverIdentity;
  std::shared_ptr<zyl::smart::ZYLSmartFence> clientFence = zyl::smart::ZYLSmartFence::make();
  std::shared_ptr<zyl::smart::ZYLSmartFence> serverFence = zyl::smart::ZYLSmartFence::make();
  std::shared_ptr<zyl::smart::ZYLSmartTLSChannel> client;
  std::shared_ptr<zyl::smart::ZYLSmartTLSChannel> server;
};

// The failure word `action` ends with: a ZYLSmartError's code, "ok", or
// "other" for any other exception.
std::string failureOf(const std::function<void()>& action);

}  // namespace zyl::test::smart
