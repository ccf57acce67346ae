#pragma once
// The engine's own user-visible texts (internet activation and pairing,
// WebRTC session status, internet service status), each in Indonesian and
// English, returned with their placeholders ("{Host}", "{seconds}", ...)
// unexpanded. Constant tables; any thread.
#include <string>
#include <string_view>

namespace zyl::internet {

namespace activation {
// The English text when `english`, else the Indonesian; an unknown key
// comes back unchanged. The same for the two tables below.
std::string copy(std::string_view key, bool english);
}  // namespace activation

namespace webrtc {
std::string copy(std::string_view key, bool english);
}  // namespace webrtc

std::string copy(std::string_view key, bool english);

}  // namespace zyl::internet
