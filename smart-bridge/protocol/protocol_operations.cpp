#include "smart-bridge/protocol/protocol_dispatcher.hpp"

#include <array>

namespace zyl::protocol {

std::span<const OperationEntry> operations() {
  static constexpr std::array<OperationEntry, 0> kTable{};
  return kTable;
}

}  // namespace zyl::protocol
