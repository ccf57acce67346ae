#include "platform/https/https_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <string>

namespace zyl::platform {
namespace {

struct EasyFree {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextFree {
  void operator()(char* text) const { curl_free(text); }
};
using Easy = std::unique_ptr<CURL, EasyFree>;
using List = std::unique_ptr<curl_slist, ListFree>;
using Text = std::unique_ptr<char, TextFree>;

void initialiseOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      throw HttpsError(HttpsError::Reason::transport, "libcurl could not be initialised");
  });
}

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string_view trimmed(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
  char* raw = nullptr;
  if (curl_url_get(url, which, &raw, flags) != CURLUE_OK) return std::nullopt;
  const Text owned(raw);
  return std::string(raw);
}

// What the transfer's callbacks collect; read once perform returns.
struct Transfer {
  std::string body;
  std::optional<std::string> retryAfter;
  bool bodyTooLarge = false;
  bool waitOver = false;
  std::chrono::steady_clock::time_point deadline;
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* context) {
  auto& transfer = *static_cast<Transfer*>(context);
  const std::size_t bytes = size * count;
  if (transfer.body.size() + bytes > HttpsClient::kBodyLimit) {
    transfer.bodyTooLarge = true;
    return 0;  // a short count makes libcurl abort the transfer
  }
  transfer.body.append(data, bytes);
  return bytes;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* context) {
  auto& transfer = *static_cast<Transfer*>(context);
  const std::size_t bytes = size * count;
  const std::string_view line(data, bytes);
  // Each response head (an interim one, a redirect) starts over.
  if (line.starts_with("HTTP/")) {
    transfer.retryAfter.reset();
    return bytes;
  }
  const auto colon = line.find(':');
  if (colon != std::string_view::npos && lowered(std::string(trimmed(line.substr(0, colon)))) == "retry-after")
    transfer.retryAfter = std::string(trimmed(line.substr(colon + 1)));
  return bytes;
}

int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(context);
  if (std::chrono::steady_clock::now() < transfer.deadline) return 0;
  transfer.waitOver = true;
  return 1;
}

template <typename Value>
void set(CURL* easy, CURLoption option, Value value) {
  if (curl_easy_setopt(easy, option, value) != CURLE_OK)
    throw HttpsError(HttpsError::Reason::transport, "libcurl refused an option");
}

void append(List& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (grown == nullptr) throw HttpsError(HttpsError::Reason::transport, "out of memory for headers");
  static_cast<void>(list.release());
  list.reset(grown);
}

}  // namespace

std::optional<HttpsUrl> parseHttpsUrl(std::string_view text) {
  initialiseOnce();
  const std::unique_ptr<CURLU, UrlFree> url(curl_url());
  if (!url) return std::nullopt;
  if (curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK) return std::nullopt;
  const auto scheme = part(url.get(), CURLUPART_SCHEME);
  const auto host = part(url.get(), CURLUPART_HOST);
  const auto port = part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  auto whole = part(url.get(), CURLUPART_URL);
  if (!scheme || lowered(*scheme) != "https" || !host || host->empty() || !port || !whole) return std::nullopt;
  // Credentials in front of the host are never ours to send.
  if (part(url.get(), CURLUPART_USER) || part(url.get(), CURLUPART_PASSWORD)) return std::nullopt;
  const unsigned long number = std::stoul(*port);
  if (number == 0 || number > 65535) return std::nullopt;
  return HttpsUrl{lowered(*host), static_cast<std::uint16_t>(number), std::move(*whole)};
}

const HttpsClient& HttpsClient::system() {
  static const HttpsClient client;
  return client;
}

HttpsClient::HttpsClient(TestOptions options) : test_(std::move(options)) {}

HttpsResponse HttpsClient::perform(const HttpsRequest& request, std::chrono::milliseconds wait) const {
  initialiseOnce();
  const Easy easy(curl_easy_init());
  if (!easy) throw HttpsError(HttpsError::Reason::transport, "no libcurl handle");
  CURL* const e = easy.get();
  Transfer transfer;
  transfer.deadline = std::chrono::steady_clock::now() + wait;
  const auto transferLimit = std::min<std::chrono::milliseconds>(kTransferTimeout, wait);

  set(e, CURLOPT_URL, request.url.c_str());
  set(e, CURLOPT_PROTOCOLS_STR, "https");
  set(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  set(e, CURLOPT_FOLLOWLOCATION, 0L);
  set(e, CURLOPT_NOSIGNAL, 1L);
  set(e, CURLOPT_PROXY, "");  // an empty proxy also ignores the environment's
  set(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::chrono::milliseconds(kConnectTimeout).count()));
  set(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::chrono::milliseconds::rep>(1, transferLimit.count())));
  set(e, CURLOPT_SSL_VERIFYPEER, 1L);
  set(e, CURLOPT_SSL_VERIFYHOST, 2L);
  set(e, CURLOPT_WRITEFUNCTION, &onBody);
  set(e, CURLOPT_WRITEDATA, &transfer);
  set(e, CURLOPT_HEADERFUNCTION, &onHeader);
  set(e, CURLOPT_HEADERDATA, &transfer);
  set(e, CURLOPT_NOPROGRESS, 0L);
  set(e, CURLOPT_XFERINFOFUNCTION, &onProgress);
  set(e, CURLOPT_XFERINFODATA, &transfer);

  List connectTo;
  if (test_) {
    set(e, CURLOPT_CAINFO, test_->authorityFile.c_str());
    set(e, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    if (test_->route) {
      append(connectTo, test_->route->host + ":" + std::to_string(test_->route->port) + ":127.0.0.1:" +
                            std::to_string(test_->route->loopbackPort));
      set(e, CURLOPT_CONNECT_TO, connectTo.get());
    }
  }

  List headers;
  for (const auto& [name, value] : request.headers) append(headers, name + ": " + value);
  append(headers, "Expect:");  // no 100-continue round trip before the body
  set(e, CURLOPT_HTTPHEADER, headers.get());

  if (request.body) {
    set(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    set(e, CURLOPT_POSTFIELDS, request.body->data());
    if (request.method != "POST") set(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  } else {
    set(e, CURLOPT_HTTPGET, 1L);
    if (request.method != "GET") set(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  const CURLcode code = curl_easy_perform(e);
  if (transfer.bodyTooLarge) throw HttpsError(HttpsError::Reason::bodyTooLarge, "response body over the limit");
  if (transfer.waitOver || code == CURLE_OPERATION_TIMEDOUT)
    throw HttpsError(HttpsError::Reason::timedOut, "no response in time");
  if (code != CURLE_OK) throw HttpsError(HttpsError::Reason::transport, curl_easy_strerror(code));
  long status = 0;
  if (curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status == 0)
    throw HttpsError(HttpsError::Reason::noResponse, "no HTTP response");
  return HttpsResponse{status, std::move(transfer.body), std::move(transfer.retryAfter)};
}

}  // namespace zyl::platform
