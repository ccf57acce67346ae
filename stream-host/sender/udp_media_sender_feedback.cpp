// The media sender's feedback poll: drains the video socket without
// blocking and acts on every datagram that comes from the player's video
// port, opens on channel 3 and passes the reader's checks.
#include <sys/socket.h>

#include <array>
#include <type_traits>

#include "platform/clock.hpp"
#include "stream-host/sender/udp_media_sender.hpp"

namespace zyl::host {
namespace {

// Every feedback datagram the player sends fits; a longer one is cut and
// then fails to open.
constexpr std::size_t kFeedbackBuffer = 128;

bool sameEndpoint(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_family == b.sin_family && a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

}  // namespace

void UDPMediaSender::pollFeedback() {
  std::array<std::uint8_t, kFeedbackBuffer> buffer{};
  for (;;) {
    sockaddr_in source{};
    socklen_t sourceLength = sizeof source;
    const ssize_t received = ::recvfrom(socket_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT,
                                        reinterpret_cast<sockaddr*>(&source), &sourceLength);
    if (received < 1) return;
    if (sourceLength != sizeof source || !sameEndpoint(source, destination_)) continue;
    if (!crypto_->input.open(core::ByteView(buffer.data(), static_cast<std::size_t>(received)), feedbackPlaintext_)) {
      continue;
    }
    const std::uint64_t time = static_cast<std::uint64_t>(platform::monotonicNow().count());
    std::visit(
        [&](auto&& action) {
          using Action = std::decay_t<decltype(action)>;
          if constexpr (std::is_same_v<Action, ZYLFeedbackReader::Pong>) {
            std::vector<std::uint8_t> sealed;
            try {
              sealed = crypto_->feedback.seal(action.bytes);
            } catch (const std::exception&) {
              return;  // the ping goes unanswered
            }
            (void)::sendto(socket_.get(), sealed.data(), sealed.size(), 0, reinterpret_cast<const sockaddr*>(&source),
                           sizeof source);
          } else if constexpr (std::is_same_v<Action, ZYLFeedbackReader::AdmitRecovery>) {
            bool admitted = false;
            {
              std::lock_guard recovery(recoveryLock_);
              admitted = recoveryGate_.admit(time);
            }
            if (admitted) deliver(ZYLTransportFeedback{ZYLTransportFeedback::Recovery{}});
          } else if constexpr (std::is_same_v<Action, ZYLFeedbackReader::FinishRecovery>) {
            {
              std::lock_guard recovery(recoveryLock_);
              recoveryGate_.recovered();
            }
            deliver(action.feedback);
          } else if constexpr (std::is_same_v<Action, ZYLTransportFeedback>) {
            deliver(action);
          }
        },
        feedbackReader_.read(feedbackPlaintext_, time));
  }
}

}  // namespace zyl::host
