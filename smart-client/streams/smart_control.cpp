/*
 * Carries one JSON request out and one JSON reply back over a channel that it starts and closes
 * itself. requestJSON parses the bytes and passes the document to request, which encodes and sends
 * it, then reads the answer through line. The framing and limits of a line are left to the shared
 * reader, which is lent the channel's receive.
 */
#include "smart-client/streams/smart_control.hpp"

#include "smart-client/desktop/desktop_wire.hpp"
#include "smart-client/streams/impl/line_reader.hpp"

namespace zyl::smart::ZYLSmartControl {
namespace {

// Closes the channel on every way out of a request.
class ClosingOnExit {
 public:
  explicit ClosingOnExit(ZYLSmartTLSChannel& channel) : channel_(channel) {}
  ~ClosingOnExit() { channel_.close(); }
  ClosingOnExit(const ClosingOnExit&) = delete;
  ClosingOnExit& operator=(const ClosingOnExit&) = delete;

 private:
  ZYLSmartTLSChannel& channel_;
};

}  // namespace

Json line(ZYLSmartTLSChannel& channel, std::int64_t maximum) {
  return impl::readLine(
      [&channel](std::int64_t maximumBytes, platform::Nanoseconds deadline) {
        return channel.receive(maximumBytes, deadline);
      },
      maximum);
}

Json request(const Json& request, ZYLSmartTLSChannel& channel) {
  ClosingOnExit closing(channel);
  channel.start();
  std::string text = DesktopWire::encode(request, kLargestRequest);
  // Added after encode has applied its limit, so the line feed is not counted in the 16,384 bytes.
  text.push_back('\n');
  channel.send(platform::ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  return line(channel, static_cast<std::int64_t>(kLargestReply));
}

std::string requestJSON(std::string_view bytes, ZYLSmartTLSChannel& channel) {
  const Json document = DesktopWire::object(bytes, kLargestRequest);
  return DesktopWire::encode(request(document, channel), kLargestReply);
}

}  // namespace zyl::smart::ZYLSmartControl
