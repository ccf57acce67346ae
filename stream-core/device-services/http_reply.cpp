#include "stream-core/device-services/http_reply.hpp"

#include <string>

namespace zyl::core {

void sendHttpReply(ZYLHTTPConnection& connection, int status, std::string_view reason, std::string_view body) {
  std::string reply = "HTTP/1.1 " + std::to_string(status) + " ";
  reply.append(reason);
  reply.append("\r\nContent-Type: application/json\r\nContent-Length: ");
  reply.append(std::to_string(body.size()));
  reply.append("\r\nConnection: close\r\n\r\n");
  reply.append(body);
  connection.send(platform::asBytes(reply));
}

}  // namespace zyl::core
