#include "signaling/wss_tls.hpp"

#include <openssl/x509v3.h>

#include <mutex>
#include <set>
#include <vector>

#include "platform/server_trust.hpp"
#include "signaling/impl/fixed_origin.hpp"

namespace zyl::internet::transport {
namespace {

constexpr int kLongestChain = 16;
constexpr int kLongestDer = 65'536;

// A context points at an interned copy of its host that lives as long as
// the library. A copy per context would need an ex_data free function, and
// OpenSSL calls that for every context in the process, even after this
// library is unloaded. Only the build's host passes the check, so the set
// holds one name.
const std::string* interned(const std::string& host) {
  static std::mutex lock;
  static std::set<std::string> hosts;
  const std::lock_guard hold(lock);
  return &*hosts.insert(host).first;
}

int policy_index() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

}  // namespace

bool configure_wss_tls(SSL_CTX* context, const std::string& host, void* reserved) {
  if (context == nullptr || reserved != nullptr) return false;
  if (host != signaling::host_of_origin(signaling::signaling_origin_of_build())) return false;
  const int index = policy_index();
  if (index < 0) return false;
  if (SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1) return false;
  if (SSL_CTX_get_ex_data(context, index) != nullptr) return false;
  auto* stored = const_cast<std::string*>(interned(host));
  if (SSL_CTX_set_ex_data(context, index, stored) != 1) return false;
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_cert_verify_callback(context, verify, stored);
  return true;
}

bool accept_signaling_tls(void* context, const std::string& host) {
  return host == signaling::host_of_origin(signaling::signaling_origin_of_build()) &&
         configure_wss_tls(static_cast<SSL_CTX*>(context), host, nullptr);
}

int verify(X509_STORE_CTX* store, void* host) {
  if (store == nullptr || host == nullptr) return 0;
  X509* leaf = X509_STORE_CTX_get0_cert(store);
  if (leaf == nullptr) return 0;
  const auto& name = *static_cast<const std::string*>(host);
  if (X509_check_host(leaf, name.data(), name.size(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr) != 1) return 0;

  std::vector<X509*> chain{leaf};
  if (STACK_OF(X509)* sent = X509_STORE_CTX_get0_untrusted(store)) {
    const int count = sk_X509_num(sent);
    if (count > kLongestChain) return 0;
    for (int position = 0; position < count; ++position) {
      X509* certificate = sk_X509_value(sent, position);
      if (X509_cmp(certificate, leaf) != 0) chain.push_back(certificate);
    }
  }
  for (X509* certificate : chain) {
    const int length = i2d_X509(certificate, nullptr);
    if (length < 1 || length > kLongestDer) return 0;
  }
  if (!platform::evaluate_server_chain(chain, name)) return 0;
  X509_STORE_CTX_set_error(store, X509_V_OK);
  return 1;
}

}  // namespace zyl::internet::transport
