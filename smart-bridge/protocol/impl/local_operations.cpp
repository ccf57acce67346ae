#include "smart-bridge/local/local_envelope.hpp"
#include "smart-bridge/local/local_fields.hpp"
#include "smart-bridge/local/local_record.hpp"
#include "smart-bridge/local/local_reply.hpp"
#include "smart-bridge/protocol/impl/operations.hpp"

namespace zyl::protocol::services {

Json local_envelope(const Json& request) { return local::Envelope::parse(request.at("value")).json(); }

Json local_envelope_bytes(const Json& request) { return local::Envelope::parse(request.at("value")).bytes(); }

Json local_record(const Json& request) { return local::Record::parse(request.at("value")).json(); }

Json local_inputs(const Json& request) { return local::input_selection(request.at("value")); }

Json local_reply(const Json& request) {
  const Json& reply = request.at("value");
  local::validate_reply(reply, local::Envelope::parse(request.at("request")),
                        request.at("initiatorKey").get<std::string>(), request.at("targetKey").get<std::string>());
  return reply;
}

}  // namespace zyl::protocol::services
