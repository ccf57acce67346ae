#pragma once
// The transport's blocking calls wait for work that the I/O runtime does; a
// call made on one of the runtime's own threads would wait for itself.
#include <string_view>

namespace zyl::core {

// Throws std::logic_error naming `call` when the caller is a thread of the
// I/O runtime; returns otherwise. Checked in every build.
void requireBlockingAllowed(std::string_view call);

}  // namespace zyl::core
