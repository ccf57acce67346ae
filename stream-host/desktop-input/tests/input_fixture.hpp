#pragma once
// A desktop host service on fake parts (display, engine, clock) whose
// sessions' input records what it injects, with helpers that start a
// session for a peer and build the frames a player sends.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "stream-host/desktop-broker/tests/helpers/service_fixture.hpp"
#include "stream-host/desktop-input/mac_desktop_input_server.hpp"
#include "stream-host/desktop/extension_wire.hpp"
#include "stream-host/secure-control/tests/tls_test_support.hpp"

namespace zyl::host::input_test {

using platform::Json;
using service_test::kPlayer;

// A header as the wire carries it, without the codec's checks.
inline platform::Bytes rawHeader(std::uint16_t kind, std::uint32_t size, std::uint64_t sequence,
                                 std::uint32_t flags = 0) {
  platform::Bytes bytes{'Z', 'E', 'Q', '1', 0, 2};
  const auto put = [&](std::uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  put(kind, 2);
  put(size, 4);
  put(flags, 4);
  put(sequence, 8);
  return bytes;
}

// A request frame: header and the payload text.
inline platform::Bytes textFrame(std::uint16_t kind, std::uint64_t sequence, const std::string& payload) {
  auto bytes = rawHeader(kind, static_cast<std::uint32_t>(payload.size()), sequence);
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}
inline platform::Bytes frame(std::uint16_t kind, std::uint64_t sequence, const Json& object) {
  return textFrame(kind, sequence, platform::writeJsonSorted(object));
}

struct Reply {
  ExtensionWire::Header header;
  Json object;
};

class InputFixture : public service_test::ServiceFixture {
 protected:
  // The input server of this fixture's host service under `host`'s identity
  // (which must outlive it), not started yet.
  std::unique_ptr<MacDesktopInputServer> makeServer(const ::zyl::test::HostIdentity& host,
                                                    const std::string& address = "::") {
    MacDesktopInputServer::Settings settings;
    settings.parameters = [&host] { return host.parameters(); };
    settings.identity = [&host] { return MacDesktopInputServer::smartIdentity(host.identity()); };
    settings.address = address;
    return std::make_unique<MacDesktopInputServer>(service, std::move(settings));
  }
  InputFixture() {
    auto recording = hooks();
    recording.makeInput = [this](const DesktopHostLease& lease) {
      return std::make_unique<MacDesktopInput>(
          lease.grantedInputs, lease.geometry.generation(),
          [this](const Json& event) {
            {
              std::lock_guard guard(injectedLock);
              injected.push_back(event);
            }
            if (onInject) onInject();
            return true;
          },
          [] {}, [] { return true; }, [] { return std::vector<std::string>{}; },
          [this] { return std::chrono::nanoseconds(now); });
    };
    service->install(recording);
  }

  // A local session of `peer` approved for pointer and keyboard, its start confirmed.
  Json startedSession(const DesktopHostPeer& peer, const std::string& client = service_test::kClient) {
    Json reply = service->handle(request(client), peer, false, 3);
    EXPECT_EQ(reply["status"], "approved");
    if (!starts.empty()) starts.back().complete(true);
    return reply;
  }

  static DesktopHostPeer peerAt(const std::string& fingerprint, const std::string& address) {
    DesktopHostPeer peer = service_test::localPeer();
    peer.fingerprint = fingerprint;
    peer.address = address;
    return peer;
  }

  static Json binding(const Json& reply) {
    return Json{{"product", "ZYLStreamDesktop"},
                {"capabilityVersion", 2},
                {"receiverId", kPlayer},
                {"sessionId", reply["sessionId"]},
                {"authorizationGeneration", reply["authorizationGeneration"]},
                {"channel", "control"},
                {"producer", "user"}};
  }
  static Json capture() { return Json{{"op", "capture"}, {"actionId", std::string(32, '7')}, {"owner", "user"}}; }
  Json batch(const std::string& ownerEpoch) const {
    return Json{{"op", "input"},
                {"sourceGeneration", geometry.generation()},
                {"ownerEpoch", ownerEpoch},
                {"events", Json::array({Json{{"kind", "key"}, {"code", 30}, {"down", true}},
                                        Json{{"kind", "absolute"}, {"x", 10}, {"y", 20}}})}};
  }

  std::vector<Json> injectedEvents() {
    std::lock_guard guard(injectedLock);
    return injected;
  }

  std::mutex injectedLock;
  std::vector<Json> injected;
  // Runs on the channel's thread after each injected event; set it before
  // a channel opens.
  std::function<void()> onInject;
};

}  // namespace zyl::host::input_test
