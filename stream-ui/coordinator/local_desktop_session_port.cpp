// The product's sessions: ZYLLocalDesktopSession behind the port.
#include "stream-ui/coordinator/local_desktop_session_port.hpp"

#include <utility>

namespace zyl::ui {

namespace {

// Forwards each call to the session it shares ownership of and adds no locking or state of its
// own. Only generation is answered here, from the UUID the factory parsed beforehand, so reading
// it cannot fail on malformed text.
class ProductSession final : public LocalDesktopSessionPort {
 public:
  ProductSession(std::shared_ptr<core::ZYLLocalDesktopSession> session, core::UUID generation)
      : session_(std::move(session)), generation_(generation) {}

  core::UUID generation() const override { return generation_; }
  std::string connectionID() const override { return session_->connectionID(); }
  core::ZYLLocalDesktopMedia start(std::int64_t width, std::int64_t height, std::int64_t fps,
                                   std::optional<std::int64_t> bitrate, std::string_view codec,
                                   bool automaticResolution, const core::ZYLReceiverMediaCapabilities& decoder,
                                   std::optional<UnlockedSession> resume, std::stop_token stop) override {
    // The resume state and stop token arrive by value and are moved on, so neither may be used
    // here after this call.
    return session_->start(width, height, fps, bitrate, codec, automaticResolution, decoder, std::move(resume),
                           std::move(stop));
  }
  void markMediaReady(std::stop_token stop) override { session_->markMediaReady(std::move(stop)); }
  End observe(std::stop_token stop) override { return session_->observe(std::move(stop)); }
  End stop() override { return session_->stop(); }
  void fence() override { session_->fence(); }
  bool windowsKeyboard(std::string_view operation, std::optional<std::int64_t> scan, bool shifted,
                       std::stop_token stop) override {
    return session_->windowsKeyboard(operation, scan, shifted, std::move(stop));
  }
  std::optional<UnlockedSession> unlockedSession() const override { return session_->unlockedSession(); }
  std::shared_ptr<core::ZYLBoundDesktopSession> boundSession() override { return session_->boundSession(); }

 private:
  const std::shared_ptr<core::ZYLLocalDesktopSession> session_;
  const core::UUID generation_;
};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Zero is a valid digit, so failure needs a value outside 0 to 15.
  return -1;
}

}  // namespace

std::optional<core::UUID> generationFromText(std::string_view text) {
  // This one length check keeps every index below in range: 32 digits and 4 hyphens make 36
  // characters, and the last pair is read at 34 and 35.
  if (text.size() != 36) return std::nullopt;
  core::UUID made;
  std::size_t at = 0;
  for (std::size_t index = 0; index < made.bytes.size(); ++index) {
    // Bytes 4, 6, 8 and 10 each follow a hyphen, found at text positions 8, 13, 18 and 23. The
    // hyphen is stepped over before the byte's digits are read.
    if (index == 4 || index == 6 || index == 8 || index == 10) {
      if (text[at] != '-') return std::nullopt;
      ++at;
    }
    const int high = hexDigit(text[at]);
    const int low = hexDigit(text[at + 1]);
    // Must come before the digits are combined, since a -1 would otherwise be folded into the
    // byte.
    if (high < 0 || low < 0) return std::nullopt;
    // The first digit is the upper half: "a7" gives 10 and 7, so 10 * 16 + 7 = 167.
    made.bytes[index] = static_cast<std::uint8_t>((high << 4) | low);
    at += 2;
  }
  return made;
}

LocalDesktopSessionPort::Factory LocalDesktopSessionPort::product() {
  // Captures nothing, so the factory can be copied freely and each call makes a separate session
  // from its argument alone.
  return [](const Creation& creation) -> std::shared_ptr<LocalDesktopSessionPort> {
    auto session = core::ZYLLocalDesktopSession::create(creation.host, creation.peer, creation.localID,
                                                        creation.localName, creation.identity, creation.store,
                                                        creation.firstStream);
    const auto generation = generationFromText(session->generation());
    // Unparsable generation text ends creation with an exception rather than a null port; the
    // session made above is released as the exception leaves.
    if (!generation) throw core::ZYLControlError::invalidResponse();
    // The generation had to be parsed first, because the session is moved away here.
    return std::make_shared<ProductSession>(std::move(session), *generation);
  };
}

}  // namespace zyl::ui
