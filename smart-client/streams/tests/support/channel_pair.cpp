/*
 * Builds two channels over one StreamPair so that each pins the other's key, and runs both ends of
 * the handshake at once. Exceptions are turned into words by failureOf, whose "ok" becomes the
 * empty string in an Outcome.
 */
#include "smart-client/streams/tests/support/channel_pair.hpp"

#include <future>

#include "smart-client/bridge/smart_error.hpp"

namespace zyl::test::smart {

using zyl::smart::ZYLSmartTLSChannel;

ChannelPair::ChannelPair(ChannelSetup setup)
    : streams(setup.wire),
      clientIdentity(sharedIdentity(setup.clientKind, 0)),
      serverIdentity(sharedIdentity(setup.serverKind, 1)) {
  client = std::make_shared<ZYLSmartTLSChannel>(streams.stream(StreamPair::client), clientIdentity.identity,
                                                setup.clientPinOffByOne ? offByOneDigit(serverIdentity.fingerprint) : serverIdentity.fingerprint, false,
                                                "server", clientFence);
  server = std::make_shared<ZYLSmartTLSChannel>(streams.stream(StreamPair::server), serverIdentity.identity,
                                                setup.serverPinOffByOne ? offByOneDigit(clientIdentity.fingerprint) : clientIdentity.fingerprint, true,
                                                "client", serverFence);
}

ChannelPair::Outcome ChannelPair::handshake() {
  // Each start() waits for messages from the other, so the server's runs on a second thread. The
  // get() below waits for it before `outcome` is returned.
  auto serverSide = std::async(std::launch::async, [this] { return failureOf([this] { server->start(); }); });
  Outcome outcome;
  outcome.client = failureOf([this] { client->start(); });
  outcome.server = serverSide.get();
  // Callers test a side with empty(), so "ok" must not be left in the Outcome.
  if (outcome.client == "ok") outcome.client.clear();
  if (outcome.server == "ok") outcome.server.clear();
  return outcome;
}

std::string failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const zyl::smart::ZYLSmartError& error) {
    return error.code();
  } catch (...) {
    return "other";
  }
  return "ok";
}

}  // namespace zyl::test::smart
