// Makes one pairing exchange, loading libzylpairing as the host does, and
// prints "created" or the text of the failure. Run from a copy placed in
// an install-like folder, so that its private library folder is known.
#include <iostream>

#include "stream-host/secure-control/pairing_exchange.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"

int main() {
  try {
    const zyl::host::ZYLPairingExchange exchange(true, "K7PX");
    std::cout << "created" << std::endl;
  } catch (const zyl::host::ZYLSecureControlError& error) {
    std::cout << error.description() << std::endl;
  }
  return 0;
}
