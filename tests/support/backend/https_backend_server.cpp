#include "tests/support/backend/https_backend_server.hpp"

#include <openssl/ssl.h>

#include <algorithm>
#include <asio.hpp>
#include <asio/ssl.hpp>
#include <cctype>
#include <istream>
#include <sstream>
#include <stdexcept>

#include "platform/json.hpp"
#include "smart-bridge/contract/origins.hpp"

namespace zyl::test::backend {
namespace {

using asio::ip::tcp;
using Stream = asio::ssl::stream<tcp::socket>;

constexpr std::size_t kHeadLimit = 64 * 1024;
constexpr std::size_t kBodyLimit = 8 * 1024 * 1024;
constexpr int kThreads = 4;

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string written(const ScriptedReply& reply) {
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Status\r\nConnection: close\r\n";
  if (!(reply.status == 204 && reply.body.empty())) head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  return head + "\r\n" + reply.body;
}

}  // namespace

struct HttpsBackendServer::Runtime {
  explicit Runtime(BackendStandIn& standIn) : standIn(standIn) {}

  BackendStandIn& standIn;
  TempFolder folder;
  TestAuthority authority{"Backend Test Authority"};
  std::string authorityFile;
  platform::HttpsUrl origin;
  mutable std::mutex mutex;
  std::deque<ScriptedReply> scripted;
  std::vector<HttpsExchange> exchanges;
  std::vector<std::shared_ptr<void>> silent;
  asio::ssl::context tls{asio::ssl::context::tls_server};
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::uint16_t port = 0;
  std::vector<std::thread> threads;

  void accept();
  ScriptedReply answer(const HttpsExchange& exchange);
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(HttpsBackendServer::Runtime& runtime, tcp::socket socket)
      : runtime_(runtime), stream_(std::move(socket), runtime.tls), buffer_(kHeadLimit + kBodyLimit) {}

  void start() {
    stream_.async_handshake(asio::ssl::stream_base::server, [self = shared_from_this()](asio::error_code error) {
      if (!error) self->readHead();
    });
  }

 private:
  void readHead() {
    asio::async_read_until(stream_, buffer_, "\r\n\r\n",
                           [self = shared_from_this()](asio::error_code error, std::size_t headSize) {
                             if (!error) self->parseHead(headSize);
                           });
  }

  void parseHead(std::size_t headSize) {
    std::string head(asio::buffers_begin(buffer_.data()), asio::buffers_begin(buffer_.data()) + headSize);
    buffer_.consume(headSize);
    std::istringstream lines(head);
    std::string line;
    std::getline(lines, line);
    std::istringstream requestLine(line);
    requestLine >> exchange_.method >> exchange_.path;
    while (std::getline(lines, line)) {
      const auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      exchange_.headers[lowered(trimmed(line.substr(0, colon)))] = trimmed(line.substr(colon + 1));
    }
    std::size_t length = 0;
    if (const auto found = exchange_.headers.find("content-length"); found != exchange_.headers.end())
      length = std::stoul(found->second);
    if (length > kBodyLimit) return;
    const std::size_t buffered = std::min(length, buffer_.size());
    asio::async_read(stream_, buffer_, asio::transfer_exactly(length - buffered),
                     [self = shared_from_this(), length](asio::error_code error, std::size_t) {
                       if (error) return;
                       self->exchange_.body.assign(asio::buffers_begin(self->buffer_.data()),
                                                   asio::buffers_begin(self->buffer_.data()) + length);
                       self->respond();
                     });
  }

  void respond() {
    const ScriptedReply reply = runtime_.answer(exchange_);
    if (reply.silent) {
      const std::lock_guard lock(runtime_.mutex);
      runtime_.silent.push_back(shared_from_this());
      return;
    }
    response_ = written(reply);
    asio::async_write(stream_, asio::buffer(response_), [self = shared_from_this()](asio::error_code error, std::size_t) {
      if (error) return;
      self->stream_.async_shutdown([self](asio::error_code) {});
    });
  }

  HttpsBackendServer::Runtime& runtime_;
  Stream stream_;
  asio::streambuf buffer_;
  HttpsExchange exchange_;
  std::string response_;
};

}  // namespace

void HttpsBackendServer::Runtime::accept() {
  acceptor.async_accept([this](asio::error_code error, tcp::socket socket) {
    if (error) return;
    std::make_shared<Session>(*this, std::move(socket))->start();
    accept();
  });
}

ScriptedReply HttpsBackendServer::Runtime::answer(const HttpsExchange& exchange) {
  {
    const std::lock_guard lock(mutex);
    exchanges.push_back(exchange);
    if (!scripted.empty()) {
      ScriptedReply reply = std::move(scripted.front());
      scripted.pop_front();
      return reply;
    }
  }
  const auto refused = [](int status, const char* code) {
    return ScriptedReply{status, {{"Content-Type", "application/json"}},
                         platform::writeJsonSorted({{"error", {{"code", code}}}})};
  };
  const auto header = [&exchange](const char* name) -> const std::string* {
    const auto found = exchange.headers.find(name);
    return found == exchange.headers.end() ? nullptr : &found->second;
  };
  // Any Authorization header reaches the stand-in as a bearer, which it
  // refuses on the requests that come before sign-in.
  std::string bearer;
  if (const std::string* authorization = header("authorization"))
    bearer = authorization->starts_with("Bearer ") ? authorization->substr(7) : *authorization;
  platform::Json body;
  if (exchange.method == "GET") {
    const std::string* length = header("content-length");
    if (!exchange.body.empty() || (length != nullptr && *length != "0") || header("content-type") != nullptr)
      return refused(400, "BODY_NOT_ALLOWED");
  } else {
    const std::string* type = header("content-type");
    if (type == nullptr || lowered(trimmed(type->substr(0, type->find(';')))) != "application/json")
      return refused(415, "UNSUPPORTED_MEDIA_TYPE");
    // An empty body is no JSON at all, not an empty object.
    try {
      body = platform::parseJson(exchange.body);
    } catch (const std::exception&) {
      return refused(400, "INVALID_JSON");
    }
  }
  Reply answered;
  try {
    answered = standIn.handle(exchange.method, exchange.path, bearer, body);
  } catch (const std::exception&) {
    // A document a test put there that the stand-in cannot read.
    return refused(500, "INTERNAL_ERROR");
  }
  ScriptedReply reply{answered.status, {{"Content-Type", "application/json"}}, platform::writeJsonSorted(answered.body)};
  if (answered.retry_after != 0) reply.headers.emplace_back("Retry-After", std::to_string(answered.retry_after));
  return reply;
}

HttpsBackendServer::HttpsBackendServer(BackendStandIn& standIn) : runtime_(std::make_unique<Runtime>(standIn)) {
  Runtime& r = *runtime_;
  const auto origin = platform::parseHttpsUrl(internet::origin);
  if (!origin) throw std::runtime_error("the backend origin is not an https URL");
  r.origin = *origin;
  r.authorityFile = (r.folder.path() / "authority.pem").string();
  r.authority.writePem(r.authorityFile);
  const ServerIdentity identity = r.authority.issueServer({r.origin.host});
  if (SSL_CTX_use_certificate(r.tls.native_handle(), identity.certificate.get()) != 1 ||
      SSL_CTX_use_PrivateKey(r.tls.native_handle(), identity.key.get()) != 1)
    throw std::runtime_error("server identity refused");
  const tcp::endpoint loopback(asio::ip::make_address("127.0.0.1"), 0);
  r.acceptor.open(loopback.protocol());
  r.acceptor.bind(loopback);
  r.acceptor.listen();
  r.port = r.acceptor.local_endpoint().port();
  r.accept();
  for (int i = 0; i < kThreads; ++i) r.threads.emplace_back([&r] { r.io.run(); });
}

HttpsBackendServer::~HttpsBackendServer() {
  runtime_->io.stop();
  for (auto& thread : runtime_->threads) thread.join();
  runtime_->silent.clear();
}

std::uint16_t HttpsBackendServer::port() const { return runtime_->port; }

platform::HttpsClient::TestOptions HttpsBackendServer::clientOptions() const {
  return {runtime_->authorityFile,
          platform::HttpsClient::LoopbackRoute{runtime_->origin.host, runtime_->origin.port, port()}};
}

void HttpsBackendServer::script(ScriptedReply reply) {
  const std::lock_guard lock(runtime_->mutex);
  runtime_->scripted.push_back(std::move(reply));
}

std::vector<HttpsExchange> HttpsBackendServer::exchanges() const {
  const std::lock_guard lock(runtime_->mutex);
  return runtime_->exchanges;
}

}  // namespace zyl::test::backend
