#pragma once
// The one check both directions of a signal go through: a document one side
// accepts is exactly a document the other side accepts. Pure functions; any
// thread.
#include <cstdint>
#include <string_view>

#include "platform/json.hpp"
#include "smart-bridge/records/account_records.hpp"

namespace zyl::internet::signaling {

// The contract revision every payload carries as "transport_version".
inline constexpr std::int32_t kTransportVersion = 12;

// Throws internet::Error, or the JSON library's error for a missing member or
// a wrong JSON type, when `document` is not a well-formed "offer", "answer",
// "candidate" or "cancel" of this session's transport epoch. Members beside
// "type" and "payload" are not looked at. Says nothing about who may send it.
void check_signal(const platform::Json& document, std::int32_t transport_epoch);

// Whether a side of `role` may send a signal of `type` to the room: offers
// come from the player, answers from the host.
bool may_send(std::string_view type, Role role) noexcept;
// Whether a side of `role` may take a signal of `type` from the room.
bool may_receive(std::string_view type, Role role) noexcept;

}  // namespace zyl::internet::signaling
