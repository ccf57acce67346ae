#pragma once
// The one reply of the device's HTTP APIs: a JSON body behind a head that
// closes the connection. Stateless.
#include <string_view>

#include "stream-core/device-services/http_connection.hpp"

namespace zyl::core {

// Writes "HTTP/1.1", the status and `reason`, the JSON content type, the
// body's length in bytes and "Connection: close", then the body, in a
// single send; the send's failure is thrown.
void sendHttpReply(ZYLHTTPConnection& connection, int status, std::string_view reason, std::string_view body);

}  // namespace zyl::core
