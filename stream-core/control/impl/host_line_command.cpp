/*
 * Sends JSON commands to a desktop host as single lines and reads the one-line reply.
 * hostCommand() opens a connection of its own, lays the caller's values over a fixed envelope,
 * sends the result through sendLine() and parses the reply before the connection closes.
 */
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-core/control/impl/control_exchange.hpp"
#include "stream-core/security/trust_store.hpp"

namespace zyl::core::ZYLControlClient {

void sendLine(const platform::Json& object, ZYLSecureConnection& over) {
  auto line = serializedJSON(object);
  // JSON text escapes line breaks inside strings, so this newline is the only one and marks the
  // end of the command.
  line.push_back('\n');
  over.send(platform::asBytes(line));
}

platform::Json hostCommand(const ZYLDiscoveredHost& host, std::string_view receiverID, const platform::Json& values,
                           std::int64_t maximumBytes, const ZYLDeviceIdentity& identity,
                           std::shared_ptr<ZYLTrustStore> trustStore) {
  auto connection = ZYLSecureConnection::connect(host.address, host.controlPort, identity, std::move(trustStore),
                                                 ZYLPeerTrustPolicy::authorized(host.id), kConnectTimeout);
  const CloseOnExit closer(connection);

  platform::Json command = {
      {"product", "ZYL Stream Receiver"}, {"protocolVersion", 3}, {"receiverId", std::string(receiverID)}};
  // items() on an array would yield the names "0", "1" and so on, which must not end up in the
  // command.
  if (!values.is_object()) throw ZYLControlError::invalidRequest();
  for (const auto& [name, value] : values.items()) command[name] = value;
  sendLine(command, *connection);

  const auto line = connection->receiveLine(maximumBytes, kReplyLineTimeout);
  return replyObject(std::string_view(reinterpret_cast<const char*>(line.data()), line.size()));
}

}  // namespace zyl::core::ZYLControlClient
