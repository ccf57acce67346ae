/*
 * Asks OpenSSL for one verdict on certificate path, server purpose and host name together, using a
 * trust store built afresh for each call. A setup call that reports failure ends in false, so an
 * error cannot pass for an accepted chain.
 */
#include "platform/server_trust.hpp"

#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

namespace zyl::platform {
namespace {

struct StoreFree {
  void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
struct ContextFree {
  void operator()(X509_STORE_CTX* context) const { X509_STORE_CTX_free(context); }
};
struct StackFree {
  // The certificates stay the caller's; only the list goes.
  void operator()(STACK_OF(X509) * list) const { sk_X509_free(list); }
};

}  // namespace

bool evaluate_server_chain(std::span<X509* const> chain, const std::string& host) {
  if (chain.empty() || chain.front() == nullptr || host.empty()) return false;
  std::unique_ptr<X509_STORE, StoreFree> roots(X509_STORE_new());
  if (!roots || X509_STORE_set_default_paths(roots.get()) != 1) return false;
  std::unique_ptr<STACK_OF(X509), StackFree> sent(sk_X509_new_null());
  if (!sent) return false;
  // The leaf goes to the context separately as the certificate to verify; the others are only
  // untrusted candidates for building its path.
  for (X509* certificate : chain.subspan(1)) {
    if (certificate == nullptr || sk_X509_push(sent.get(), certificate) <= 0) return false;
  }
  // Declared after the store and the list so that it is freed before them: the context only
  // borrows both.
  std::unique_ptr<X509_STORE_CTX, ContextFree> evaluation(X509_STORE_CTX_new());
  if (!evaluation || X509_STORE_CTX_init(evaluation.get(), roots.get(), chain.front(), sent.get()) != 1) return false;
  if (X509_STORE_CTX_set_purpose(evaluation.get(), X509_PURPOSE_SSL_SERVER) != 1) return false;
  X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(evaluation.get());
  X509_VERIFY_PARAM_set_hostflags(parameters, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  if (X509_VERIFY_PARAM_set1_host(parameters, host.data(), host.size()) != 1) return false;
  return X509_verify_cert(evaluation.get()) == 1;
}

}  // namespace zyl::platform
