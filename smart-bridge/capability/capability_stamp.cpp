/*
 * Writes the five-member stamp and checks one read back, with bad values failing as the empty-code
 * error. stamp() stores only digests of the context and settings, so check_stamp() can judge the
 * form of those digests but not what was hashed. canonical_decimal() accepts a single spelling of
 * each number, so equal generations are equal texts.
 */
#include "smart-bridge/capability/capability_stamp.hpp"

#include <string>

#include "smart-bridge/contract/engine_text.hpp"
#include "smart-bridge/contract/internet_error.hpp"
#include "smart-bridge/records/validators.hpp"

namespace zyl::internet::capability {

namespace {

using platform::Json;

void require(bool condition) {
  if (!condition) throw Error(false);
}

// A member that is there but not text fails like any other bad value.
std::string text(const Json& object, std::string_view key, std::size_t max) {
  require(object.at(key).is_string());
  return bounded(object, key, max);
}

}  // namespace

bool canonical_decimal(std::string_view text) noexcept {
  constexpr std::string_view kLargest = "18446744073709551615";
  if (text.empty() || text.size() > kLargest.size()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  // "0" stays valid, "007" does not.
  if (text.size() > 1 && text.front() == '0') return false;
  // Same length: digit strings compare as their numbers.
  return text.size() < kLargest.size() || text <= kLargest;
}

Json stamp(std::string_view source, std::string_view binding, std::string_view context, std::uint64_t generation,
           std::string_view settings) {
  // Source and binding go into the stamp as given, so they are held here to the same limits
  // check_stamp() applies.
  require(lower_hex(source, 32) && !binding.empty() && binding.size() <= 512 && !context.empty());
  return Json{{"sourceGeneration", source},
              {"desktopBinding", binding},
              {"inventoryContext", public_digest(context)},
              {"inventoryGeneration", std::to_string(generation)},
              {"encoderSettingsHash", public_digest(settings)}};
}

void check_stamp(const Json& value) {
  // The key set is settled first, so the at() calls inside text() find their members.
  pilot::keys(value, {"sourceGeneration", "desktopBinding", "inventoryContext", "inventoryGeneration",
                      "encoderSettingsHash"});
  require(lower_hex(text(value, "sourceGeneration", 32), 32));
  require(lower_hex(text(value, "inventoryContext", 64), 64));
  require(lower_hex(text(value, "encoderSettingsHash", 64), 64));
  text(value, "desktopBinding", 512);
  // Twenty characters is the length of 2^64 - 1, the largest generation stamp() can write.
  require(canonical_decimal(text(value, "inventoryGeneration", 20)));
}

}  // namespace zyl::internet::capability
