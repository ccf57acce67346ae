/*
 * Turns one request text into one operation's answer: parse it, check its shape, look "op" up in
 * the table and run the entry with the whole request; failures leave as exceptions.
 */
#include "smart-bridge/protocol/protocol_dispatcher.hpp"

#include <algorithm>
#include <stdexcept>

#include "smart-bridge/contract/engine_text.hpp"
#include "smart-bridge/contract/internet_error.hpp"

namespace zyl::protocol {

platform::Json dispatch(const char* text) {
  const platform::Json request = internet::parsed(text);
  if (!request.is_object()) throw std::invalid_argument("PROTOCOL_SCHEMA");
  const auto op = request.find("op");
  if (op == request.end()) throw std::invalid_argument("PROTOCOL_SCHEMA");
  if (!op->is_string()) throw internet::Error(false);
  // The reference points into `request`, which outlives the lookup, so the name is not copied.
  const auto& name = op->get_ref<const std::string&>();
  const auto table = operations();
  const auto entry = std::find_if(table.begin(), table.end(), [&](const OperationEntry& e) { return e.op == name; });
  if (entry == table.end()) throw internet::Error(false);
  return entry->run(request);
}

}  // namespace zyl::protocol
