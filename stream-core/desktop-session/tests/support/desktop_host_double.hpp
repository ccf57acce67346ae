#pragma once
// A desktop host for the local desktop session's tests: a mutual-TLS
// listener on loopback with the host's own identity that reads one request
// line per connection, checks it with the host's envelope parser and
// answers from a script. It records every line, connection and remote
// address. The documents it can be told to answer are those a real host
// could send: capability documents are assembled by the host's builder,
// leases, busy and desktop capability replies pass the player's readers
// when the answer is made.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "stream-core/protocol/local_trust_record.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-core/security/secure_listener.hpp"
#include "stream-core/security/trust_store.hpp"

namespace zyl::test {

struct DesktopAnswer {
  enum class Kind { reply, raw, silence };
  Kind kind = Kind::reply;
  std::string state = "authorized";
  platform::Json payload = platform::Json::object();
  // Granted devices; none: exactly those the request asked for.
  std::optional<core::ZYLLocalInputDevices> inputDevices;
  // Without "payload" and "inputDevices", as replies to other commands are.
  bool bare = false;
  // When set, makes the payload from the request's payload (replaces `payload`).
  std::function<platform::Json(const platform::Json& request)> payloadFor;
  // Applied to the finished reply object, to break one of its members.
  std::function<void(platform::Json&)> change;
  std::string raw;  // Kind::raw: written as it is, line feed included

  static DesktopAnswer authorized(platform::Json payload);
  // A lease the player's lease reader accepts (with `windowsSignIn` its sign-in form).
  static DesktopAnswer lease(platform::Json document, bool windowsSignIn = false);
  static DesktopAnswer busy(platform::Json document);
  static DesktopAnswer desktopCapabilities(platform::Json document);
  // The host's connection capability document for host "host-7".
  static DesktopAnswer connectionCapabilities(bool signIn = false);
  static DesktopAnswer bytes(std::string raw);
  static DesktopAnswer silence();
};

class DesktopHostDouble {
 public:
  // Answers from the script in order, then with authorized(empty object).
  DesktopHostDouble(const core::ZYLDeviceIdentity& identity, std::shared_ptr<core::ZYLTrustStore> store,
                    std::string address = "127.0.0.1");
  ~DesktopHostDouble();
  DesktopHostDouble(const DesktopHostDouble&) = delete;
  DesktopHostDouble& operator=(const DesktopHostDouble&) = delete;

  std::uint16_t port() const;
  void answer(DesktopAnswer next);
  // Drops the answers not used yet.
  void discardAnswers();

  // Ready connections (after the handshake) and their peers' addresses.
  std::size_t connections() const;
  std::vector<std::string> remoteAddresses() const;
  // Every request line as received, without its line feed, and the parsed
  // requests that passed the host's envelope parser.
  std::vector<std::string> lines() const;
  std::vector<platform::Json> requests() const;
  // Lines the envelope parser refused.
  std::size_t refused() const;
  // Waits until `count` request lines have arrived.
  bool waitForLines(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
  // Waits until `count` connections have ended at the double.
  bool waitForFinished(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

 private:
  struct Shared;
  static void serve(Shared& shared, const std::string& key,
                    const std::shared_ptr<core::ZYLSecureConnection>& connection);

  const std::string key_;
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<core::ZYLSecureListener> listener_;
};

}  // namespace zyl::test
