#pragma once
// One HTTPS request at a time over libcurl, with the limits the backend's
// callers rely on: https only, redirects returned rather than followed, no
// cookies and no proxy, connect and transfer time-outs of 8 s, the body cut
// off past kBodyLimit, and certificate and host-name checks always on
// against the system's trusted authorities. A fresh easy handle per request,
// so requests share nothing. perform() blocks its caller; any thread.
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zyl::platform {

struct HttpsRequest {
  std::string method;  // sent as given
  std::string url;     // an absolute https URL
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;  // none: no body at all
};

struct HttpsResponse {
  long status = 0;
  std::string body;
  // The last "Retry-After" value of the final response head, trimmed.
  std::optional<std::string> retryAfter;
};

class HttpsError : public std::runtime_error {
 public:
  enum class Reason { transport, bodyTooLarge, timedOut, noResponse };
  HttpsError(Reason reason, const std::string& what) : std::runtime_error(what), reason_(reason) {}
  Reason reason() const { return reason_; }

 private:
  Reason reason_;
};

// An https URL taken apart by libcurl's parser: the host in lower case, the
// port (443 when none is written) and the URL as it will be requested.
struct HttpsUrl {
  std::string host;
  std::uint16_t port = 0;
  std::string url;
};
// Nothing when the text is not an absolute https URL with a host.
std::optional<HttpsUrl> parseHttpsUrl(std::string_view text);

class HttpsClient {
 public:
  static constexpr std::size_t kBodyLimit = 1'048'576;
  static constexpr std::chrono::seconds kConnectTimeout{8};
  static constexpr std::chrono::seconds kTransferTimeout{8};

  // Sends connections for `host`:`port` to 127.0.0.1:`loopbackPort`
  // instead; the certificate is still checked against `host`.
  struct LoopbackRoute {
    std::string host;
    std::uint16_t port = 0;
    std::uint16_t loopbackPort = 0;
  };
  // For tests only: the one authority to trust instead of the system's,
  // and where to connect.
  struct TestOptions {
    std::string authorityFile;  // PEM
    std::optional<LoopbackRoute> route;
  };

  // The client every caller uses: system trust, real addresses.
  static const HttpsClient& system();
  explicit HttpsClient(TestOptions options);

  // Runs the request, giving up once `wait` has passed. HttpsError on a
  // transport or TLS failure, a body over kBodyLimit, the wait running out
  // or an answer that is not HTTP. Any HTTP status is a response.
  HttpsResponse perform(const HttpsRequest& request, std::chrono::milliseconds wait) const;

 private:
  HttpsClient() = default;
  std::optional<TestOptions> test_;
};

}  // namespace zyl::platform
