// The header block's own deadline, against a peer that sends each line just
// inside the line time-out.
#include "stream-core/device-services/http_request_reader.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/keychain.hpp"
#include "stream-core/protocol/core_errors.hpp"

namespace zyl::core {
namespace {

using namespace std::chrono_literals;

// A peer that sends one header line every three seconds, for ever.
class TricklingConnection final : public ZYLHTTPConnection {
 public:
  explicit TricklingConnection(platform::ScopedTestClock& clock) : clock_(clock) {}

  platform::Bytes receiveLine(std::int64_t, Duration timeout) override {
    waits.push_back(timeout);
    clock_.advance(3s);
    const std::string line = "X-Filler: a";
    return platform::Bytes(line.begin(), line.end());
  }
  platform::Bytes receiveExactly(std::int64_t, Duration) override { return {}; }
  void send(platform::ByteView) override {}
  const std::string& peerFingerprint() const override { return empty_; }
  const std::string& remoteHost() const override { return empty_; }
  const std::string& remoteEndpointAddress() const override { return empty_; }

  std::vector<Duration> waits;

 private:
  platform::ScopedTestClock& clock_;
  const std::string empty_;
};

TEST(HttpRequestReader, AHeadTrickledInLineByLineEndsAtItsOwnDeadline) {
  platform::ScopedTestClock clock;
  TricklingConnection connection(clock);
  const HttpRequestReader reader(&HttpRequestReader::receiverContentLength);
  try {
    reader.read(platform::asBytes("POST /v1/status HTTP/1.1"), connection);
    FAIL() << "read a head that never ends";
  } catch (const ZYLSecureTransportError& error) {
    EXPECT_EQ(error.kind(), ZYLSecureTransportError::Case::timeout);
  }
  // Each line waits no longer than the head has left: 8 s for the whole.
  EXPECT_EQ(connection.waits, (std::vector<ZYLHTTPConnection::Duration>{4s, 4s, 2s}));
}

}  // namespace
}  // namespace zyl::core
