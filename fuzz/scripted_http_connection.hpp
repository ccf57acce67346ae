/*
 * Plays the peer from a fixed span: line reads and counted reads advance one shared offset, so
 * they can alternate as on a stream. Input that runs out surfaces as a disconnect, while a broken
 * rule aborts through ZYL_FUZZ_CHECK. The span is borrowed and must outlive the object.
 */
#pragma once
// A peer's bytes read the way the TLS connection reads them, for the HTTP
// targets. Whatever the service writes back must be exactly one well-formed
// reply: status line, "Connection: close", a Content-Length that matches, a
// JSON object body.
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "fuzz/fuzz_target.hpp"
#include "platform/json.hpp"
#include "stream-core/device-services/http_connection.hpp"

namespace zyl::fuzz {

class ScriptedHttpConnection final : public core::ZYLHTTPConnection {
 public:
  ScriptedHttpConnection(std::span<const std::uint8_t> bytes, std::string key, std::string host)
      : bytes_(bytes), key_(std::move(key)), host_(std::move(host)) {}

  platform::Bytes receiveLine(std::int64_t maximumBytes, Duration) override {
    platform::Bytes line;
    for (;;) {
      if (offset_ == bytes_.size()) throw core::ZYLSecureTransportError::disconnected();
      const std::uint8_t byte = bytes_[offset_++];
      if (byte == '\n') break;
      line.push_back(byte);
      // The limit is exclusive and counts the '\r': with maximumBytes 4, "abc\n" passes but
      // "abc\r\n" throws.
      if (static_cast<std::int64_t>(line.size()) >= maximumBytes) throw core::ZYLSecureTransportError::disconnected();
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

  platform::Bytes receiveExactly(std::int64_t count, Duration) override {
    ZYL_FUZZ_CHECK(count >= 1 && count <= 65536);
    // offset_ never passes the size, so the subtraction cannot wrap; a short read throws without
    // consuming anything.
    if (bytes_.size() - offset_ < static_cast<std::size_t>(count)) throw core::ZYLSecureTransportError::disconnected();
    platform::Bytes part(bytes_.begin() + static_cast<std::ptrdiff_t>(offset_),
                         bytes_.begin() + static_cast<std::ptrdiff_t>(offset_ + count));
    offset_ += static_cast<std::size_t>(count);
    return part;
  }

  void send(platform::ByteView bytes) override {
    // A second reply aborts here, because the first left status non-zero.
    ZYL_FUZZ_CHECK(status == 0);
    const std::string text(bytes.begin(), bytes.end());
    ZYL_FUZZ_CHECK(text.starts_with("HTTP/1.1 "));
    const auto head = text.find("\r\n\r\n");
    ZYL_FUZZ_CHECK(head != std::string::npos);
    const std::string body = text.substr(head + 4);
    // A missing header gives npos, which is never below head, so absence fails as surely as a
    // match inside the body.
    ZYL_FUZZ_CHECK(text.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n") < head);
    ZYL_FUZZ_CHECK(text.find("\r\nConnection: close\r\n") < head);
    // "HTTP/1.1 " is nine characters, so "HTTP/1.1 404" yields 404.
    status = std::stoi(text.substr(9, 3));
    ZYL_FUZZ_CHECK(status != 0);
    ZYL_FUZZ_CHECK(platform::parseJson(body).is_object());
  }

  const std::string& peerFingerprint() const override { return key_; }
  const std::string& remoteHost() const override { return host_; }
  const std::string& remoteEndpointAddress() const override { return host_; }

  int status = 0;  // of the reply written, 0 while none

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t offset_ = 0;
  std::string key_;
  std::string host_;
};

}  // namespace zyl::fuzz
