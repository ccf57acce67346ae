#include "stream-host/secure-control/local_ipv4_address.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>

#include "platform/unique_fd.hpp"
#include "smart-bridge/local/local_envelope.hpp"

namespace zyl::host {

std::optional<std::string> localIPv4Address(std::string_view toward) {
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(zyl::local::receiver_discovery_port);
  // inet_pton takes only the four-part dotted form; it would stop at a NUL.
  if (toward.find('\0') != std::string_view::npos) return std::nullopt;
  if (::inet_pton(AF_INET, std::string(toward).c_str(), &peer.sin_addr) != 1) return std::nullopt;

  const platform::UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
  if (!socket) return std::nullopt;
  // Connecting a UDP socket only chooses the route and the local end.
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) return std::nullopt;
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET)
    return std::nullopt;
  std::array<char, INET_ADDRSTRLEN> text{};
  if (!::inet_ntop(AF_INET, &local.sin_addr, text.data(), text.size())) return std::nullopt;
  return std::string(text.data());
}

}  // namespace zyl::host
