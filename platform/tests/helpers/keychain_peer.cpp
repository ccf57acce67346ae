// A second process for the keychain tests: one operation on a keychain
// folder, its status and value printed as "<status> <value>".
#include <iostream>
#include <string>

#include "platform/keychain.hpp"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::cerr << "usage: keychain_peer ROOT get|set|delete SERVICE ACCOUNT [VALUE]\n";
    return 2;
  }
  const zyl::platform::Keychain keychain(argv[1]);
  const std::string operation = argv[2];
  if (operation == "get") {
    zyl::platform::Bytes value;
    const auto status = keychain.copyPassword(argv[3], argv[4], value);
    std::cout << status << ' ' << std::string(value.begin(), value.end()) << '\n';
  } else if (operation == "set" && argc == 6) {
    std::cout << keychain.setPassword(argv[3], argv[4], zyl::platform::asBytes(argv[5])) << '\n';
  } else if (operation == "delete") {
    std::cout << keychain.deletePassword(argv[3], argv[4]) << '\n';
  } else {
    return 2;
  }
  return 0;
}
