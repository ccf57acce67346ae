// A second process for the trust store tests: one operation on the store of
// a namespace in the default keychain ($ZYL_KEYCHAIN_DIR), its outcome on
// standard output.
//   trust NAMESPACE FINGERPRINT DEVICE NAME   -> "ok" or the error's code
//   trusted NAMESPACE FINGERPRINT             -> "1" or "0"
#include <iostream>
#include <string>

#include "stream-core/security/trust_store.hpp"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: trust_store_peer trust|trusted NAMESPACE FINGERPRINT [DEVICE NAME]\n";
    return 2;
  }
  const std::string operation = argv[1];
  const auto store = zyl::core::ZYLTrustStore::create(argv[2]);
  try {
    if (operation == "trust" && argc == 6) {
      store->trust(store->inspect("peer", argv[3], argv[4]), argv[5]);
      std::cout << "ok\n";
    } else if (operation == "trusted") {
      std::cout << (store->isTrusted(argv[3]) ? "1" : "0") << '\n';
    } else {
      return 2;
    }
  } catch (const std::exception& error) {
    std::cout << error.what() << '\n';
  }
  return 0;
}
