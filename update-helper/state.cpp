/*
 * Builds a record of one or two keys and hands it to write(); with an empty value even the status
 * "error" goes out alone.
 */
#include "update-helper/state.hpp"

#include <string>

#include "update-helper/cache_files.hpp"
#include "update-helper/key_value_text.hpp"
#include "update-helper/settings.hpp"

namespace zyl::updates {

void state(std::string_view status, std::string_view value) {
  Fields record{{"status", std::string(status)}};
  if (!value.empty()) record.emplace(status == "error" ? "error" : "version", std::string(value));
  write(settings().cache / "state.tsv", encode(record));
}

}  // namespace zyl::updates
