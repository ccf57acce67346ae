/*
 * Decodes the body with the shared decodeJSON and copies each top-level member into a map sorted
 * by name; decoding errors pass through.
 */
#include "stream-core/control/control_response.hpp"

#include "stream-core/control/impl/control_exchange.hpp"

namespace zyl::core {

std::map<std::string, AnySendable> ZYLControlResponse::json() const {
  const auto object = ZYLControlClient::decodeJSON(*this);
  std::map<std::string, AnySendable> members;
  for (const auto& [name, value] : object.items()) members.emplace(name, AnySendable{value});
  return members;
}

}  // namespace zyl::core
