/*
 * Answers HTTP requests on the loopback address, one per secure connection. The listener hands
 * each connection to serve, which reads the request line, the headers and the body in that order,
 * lets answerTo build the JSON, sends it and closes. The constructor starts the listener; the
 * destructor cancels it and then closes its connections.
 */
#include "stream-core/desktop-session/tests/support/receiver_api_double.hpp"

#include <chrono>
#include <exception>

#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-core/security/trust_store.hpp"

namespace zyl::test {

namespace {

constexpr std::int64_t kLongestLine = 4096;
// Limits each read, not the whole request: a header every nine seconds would still be in time.
constexpr auto kReadTime = std::chrono::seconds(10);

std::string text(const platform::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// The answer to one call: "GET /v1/info" reads the receiver, anything else
// offers it a stream whose ids the answer repeats.
platform::Json answerTo(const std::string& requestLine, const std::string& body, const std::string& receiverID) {
  platform::Json answer = smart::DesktopWire::envelope("ack", receiverID);
  // The envelope is made with a command, which an answer does not carry.
  answer.erase("command");
  if (requestLine.rfind("GET /v1/info", 0) == 0) {
    answer["status"] = "ready";
    return answer;
  }
  const platform::Json offered = platform::Json::parse(body);
  answer.erase("receiverId");
  answer["status"] = "accepted";
  answer["sessionId"] = offered.at("sessionId");
  answer["authorizationGeneration"] = offered.at("authorizationGeneration");
  return answer;
}

// An exception while reading or building the answer ends in the catch below, so the host sees a
// closed connection and no reply.
void serve(const std::shared_ptr<core::ZYLSecureConnection>& connection, const std::string& receiverID) {
  try {
    const std::string requestLine = text(connection->receiveLine(kLongestLine, kReadTime));
    std::int64_t length = 0;
    const std::string lengthHeader = "Content-Length: ";
    // The headers end at the first empty line. The length is taken only from this exact spelling:
    // "Content-Length: 42" gives 42, and without such a header it stays 0.
    for (std::string header; !(header = text(connection->receiveLine(kLongestLine, kReadTime))).empty();)
      if (header.rfind(lengthHeader, 0) == 0) length = std::stoll(header.substr(lengthHeader.size()));
    // With length 0 nothing is read, so a GET does not wait for a body.
    const std::string body = length > 0 ? text(connection->receiveExactly(length, kReadTime)) : std::string();
    const std::string json = answerTo(requestLine, body, receiverID).dump();
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                              std::to_string(json.size()) + "\r\nConnection: close\r\n\r\n" + json;
    connection->send(platform::ByteView(reinterpret_cast<const std::uint8_t*>(reply.data()), reply.size()));
  } catch (const std::exception&) {
    // The host gave up on the call.
  }
  connection->close();
}

}  // namespace

ReceiverApiDouble::ReceiverApiDouble(const core::ZYLDeviceIdentity& identity, std::string receiverID)
    : listener_(core::ZYLSecureListener::create(
          0, identity, core::ZYLTrustStore::create("com.zyl.test.receiver-api"),
          core::ZYLPeerTrustPolicy::local([](const std::string&) {}), std::chrono::seconds(6),
          [receiverID = std::move(receiverID)](core::ZYLSecureListener::Result result) {
            // serve runs inside the listener's callback, which therefore lasts as long as the
            // request. A result without a connection is ignored.
            if (auto* connection = std::get_if<std::shared_ptr<core::ZYLSecureConnection>>(&result))
              serve(*connection, receiverID);
          },
          "127.0.0.1")) {
  listener_->start();
}

ReceiverApiDouble::~ReceiverApiDouble() {
  listener_->cancel();
  listener_->closeConnections();
}

std::uint16_t ReceiverApiDouble::port() const { return *listener_->port(); }

}  // namespace zyl::test
