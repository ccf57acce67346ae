#pragma once
// The backend stand-in behind real HTTPS on 127.0.0.1: an ephemeral port,
// a certificate for the backend origin's host name from a test authority
// made on the spot, HTTP/1.1 with one request per connection. Every request
// is recorded and routed to the stand-in unless a scripted reply is waiting.
// Before the stand-in it refuses what a backend's front refuses: a body not
// typed application/json (415 "UNSUPPORTED_MEDIA_TYPE"), a GET with a body
// or a content type (400 "BODY_NOT_ALLOWED"), and a body that is no JSON,
// the empty one included (400 "INVALID_JSON").
// client() trusts only that authority and sends the origin's host and port
// here, so requests keep the built-in origin.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/https/https_client.hpp"
#include "tests/support/backend/backend_stand_in.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/test_authority.hpp"

namespace zyl::test::backend {

struct HttpsExchange {
  std::string method;
  std::string path;                            // the request target as sent
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

struct ScriptedReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool silent = false;  // read the request, never answer
};

class HttpsBackendServer {
 public:
  explicit HttpsBackendServer(BackendStandIn& standIn);
  ~HttpsBackendServer();
  HttpsBackendServer(const HttpsBackendServer&) = delete;
  HttpsBackendServer& operator=(const HttpsBackendServer&) = delete;

  std::uint16_t port() const;
  // Trusts this server's authority only and reaches the origin here.
  platform::HttpsClient::TestOptions clientOptions() const;
  platform::HttpsClient client() const { return platform::HttpsClient(clientOptions()); }

  // Answers the next request (in order) with `reply` instead of the stand-in.
  void script(ScriptedReply reply);
  std::vector<HttpsExchange> exchanges() const;

  // The server's state, known to its source only.
  struct Runtime;

 private:
  std::unique_ptr<Runtime> runtime_;
};

}  // namespace zyl::test::backend
