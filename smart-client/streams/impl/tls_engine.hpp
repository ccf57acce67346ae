#pragma once
// The OpenSSL connection under one pinned TLS channel: a context of its own,
// the connection over the channel's byte stream, and the pin check run when
// the peer's certificate arrives. Each call is one non-blocking TLS step.
// Only the channel's queue uses it, one call at a time.
#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include "smart-client/streams/impl/openssl_owners.hpp"
#include "smart-client/streams/smart_byte_stream.hpp"
#include "smart-client/streams/smart_tls_identity.hpp"

namespace zyl::smart::impl {

class TlsEngine {
 public:
  enum class Step { done, wouldBlock, refusedPeer, failed };
  struct Transfer {
    Step step;
    std::size_t count;
  };

  // Null when OpenSSL cannot make the context or the connection.
  static std::unique_ptr<TlsEngine> create(bool server, std::string expectedFingerprint);
  TlsEngine(UniqueSslCtx context, UniqueSsl connection, bool server, std::string expectedFingerprint);
  TlsEngine(const TlsEngine&) = delete;
  TlsEngine& operator=(const TlsEngine&) = delete;

  // TLS 1.2 or later, `identity` as the only certificate, the pin check as
  // the peer's verification (the server always asks for a certificate),
  // records over `stream`, which must outlive the engine. False at the first
  // setting that fails.
  bool configure(const ZYLSmartTLSIdentity& identity, ZYLSmartByteStream& stream);

  // refusedPeer when the pin check turned the peer's certificate down.
  Step handshake();
  // The pin check on the certificate the peer presented.
  bool peerMatches() const;
  // wouldBlock with count 0 until the whole of `bytes` went out.
  Transfer write(platform::ByteView bytes);
  // done with the bytes one TLS read produced; wouldBlock with 0 for none yet.
  Transfer read(std::span<std::uint8_t> into);
  // After a wouldBlock: the step waits for the stream to take bytes, not
  // for bytes to arrive.
  bool wantsWrite() const;

 private:
  static int verifyPeer(X509_STORE_CTX* handshake, void* engine);
  Step failedStep(int result);

  UniqueSslCtx context_;
  UniqueSsl connection_;
  bool server_;
  std::string expectedFingerprint_;
  bool refusedPeer_ = false;
};

}  // namespace zyl::smart::impl
