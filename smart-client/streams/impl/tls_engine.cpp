/*
 * Runs one TLS connection over a byte stream and turns each OpenSSL result into a Step. create()
 * makes the handles, configure() must succeed before the first handshake(), and read() and write()
 * carry data after that. The peer is judged in verifyPeer during the handshake, and failedStep
 * later reads the refusal it noted.
 */
#include "smart-client/streams/impl/tls_engine.hpp"

#include <openssl/err.h>

#include "smart-client/streams/impl/stream_bio.hpp"
#include "smart-client/streams/smart_tls_pin.hpp"

namespace zyl::smart::impl {

std::unique_ptr<TlsEngine> TlsEngine::create(bool server, std::string expectedFingerprint) {
  UniqueSslCtx context(SSL_CTX_new(server ? TLS_server_method() : TLS_client_method()));
  if (!context) return nullptr;
  UniqueSsl connection(SSL_new(context.get()));
  if (!connection) return nullptr;
  return std::make_unique<TlsEngine>(std::move(context), std::move(connection), server, std::move(expectedFingerprint));
}

TlsEngine::TlsEngine(UniqueSslCtx context, UniqueSsl connection, bool server, std::string expectedFingerprint)
    : context_(std::move(context)),
      connection_(std::move(connection)),
      server_(server),
      expectedFingerprint_(std::move(expectedFingerprint)) {}

// A false return can leave the connection partly set up, so such an engine should be dropped.
// OpenSSL keeps `this` for verifyPeer, so the engine must stay at its address.
bool TlsEngine::configure(const ZYLSmartTLSIdentity& identity, ZYLSmartByteStream& stream) {
  SSL* ssl = connection_.get();
  if (SSL_set_min_proto_version(ssl, TLS1_2_VERSION) != 1) return false;
  if (!identity.presentOn(ssl)) return false;
  // The pin check alone judges the peer, from inside the handshake, so a
  // refused peer is told at once; no system trust settings take part.
  SSL_CTX_set_cert_verify_callback(context_.get(), verifyPeer, this);
  // A client that sends no certificate would never reach verifyPeer, so the server makes its
  // absence an error.
  SSL_set_verify(ssl, server_ ? SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT : SSL_VERIFY_PEER, nullptr);
  BIO* bio = streamBio(stream);
  if (!bio) return false;
  // Passing one BIO for both directions hands over its single reference; the connection frees it.
  SSL_set_bio(ssl, bio, bio);
  if (server_)
    SSL_set_accept_state(ssl);
  else
    SSL_set_connect_state(ssl);
  return true;
}

int TlsEngine::verifyPeer(X509_STORE_CTX* handshake, void* argument) {
  auto& engine = *static_cast<TlsEngine*>(argument);
  X509* leaf = X509_STORE_CTX_get0_cert(handshake);
  if (ZYLSmartTLSPin::matches(leaf, engine.expectedFingerprint_)) return 1;
  // Kept because SSL_get_error reports a refused peer as just another protocol failure.
  engine.refusedPeer_ = true;
  X509_STORE_CTX_set_error(handshake, X509_V_ERR_APPLICATION_VERIFICATION);
  return 0;
}

TlsEngine::Step TlsEngine::failedStep(int result) {
  // Has to come before the queue is cleared, since SSL_get_error looks at the queue.
  const int error = SSL_get_error(connection_.get(), result);
  // The calling thread's error queue is left empty for the next step.
  ERR_clear_error();
  if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return Step::wouldBlock;
  return refusedPeer_ ? Step::refusedPeer : Step::failed;
}

TlsEngine::Step TlsEngine::handshake() {
  // An error left over from earlier OpenSSL work on this thread could make SSL_get_error misjudge
  // this step.
  ERR_clear_error();
  const int result = SSL_do_handshake(connection_.get());
  return result == 1 ? Step::done : failedStep(result);
}

bool TlsEngine::peerMatches() const {
  X509* leaf = SSL_get0_peer_certificate(connection_.get());
  return ZYLSmartTLSPin::matches(leaf, expectedFingerprint_);
}

// After wouldBlock the next call must pass the same bytes again, since OpenSSL may already have
// part of them under way.
TlsEngine::Transfer TlsEngine::write(platform::ByteView bytes) {
  ERR_clear_error();
  std::size_t written = 0;
  const int result = SSL_write_ex(connection_.get(), bytes.data(), bytes.size(), &written);
  if (result == 1) return {Step::done, written};
  return {failedStep(result), 0};
}

TlsEngine::Transfer TlsEngine::read(std::span<std::uint8_t> into) {
  ERR_clear_error();
  std::size_t count = 0;
  const int result = SSL_read_ex(connection_.get(), into.data(), into.size(), &count);
  if (result == 1) return {Step::done, count};
  return {failedStep(result), 0};
}

bool TlsEngine::wantsWrite() const { return SSL_want_write(connection_.get()) != 0; }

}  // namespace zyl::smart::impl
