// A second process for the identity tests: runs steps against the host
// identity of this process, whose default keychain is the given folder.
//   load   prints "ok <fingerprint>" or "error <code>: <description>"
//   clear  removes every key under the identity's tag
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/keychain.hpp"
#include "stream-host/secure-control/device_identity.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"

int main(int argc, char** argv) {
  using zyl::host::ZYLDeviceIdentity;
  if (argc < 3) {
    std::cerr << "usage: identity_peer KEYCHAIN load|clear...\n";
    return 2;
  }
  ::setenv("ZYL_KEYCHAIN_DIR", argv[1], 1);
  for (int i = 2; i < argc; ++i) {
    const std::string step = argv[i];
    if (step == "load") {
      try {
        const auto& fingerprint = ZYLDeviceIdentity::loaded().publicKeyHash();
        std::cout << "ok " << fingerprint << '\n';
      } catch (const zyl::host::ZYLSecureControlError& error) {
        std::cout << "error " << error.what() << ": " << error.description() << '\n';
      } catch (const std::exception& error) {
        std::cout << "error " << error.what() << '\n';
      }
    } else if (step == "clear") {
      zyl::platform::Keychain().deletePrivateKey(zyl::platform::asBytes(ZYLDeviceIdentity::keyTag()));
    } else {
      return 2;
    }
  }
  return 0;
}
