#pragma once
// The helper's status record, state.tsv in the cache folder: the only way
// the application learns how an operation goes. Replaced whole at every
// write.
#include <string_view>

namespace zyl::updates {

// Writes "status" and, when `value` is not empty, "error" (for the status
// "error") or "version" (for every other status), keys in byte order.
// Fails like write(): "cache_write" or the rename's own error.
void state(std::string_view status, std::string_view value);

}  // namespace zyl::updates
