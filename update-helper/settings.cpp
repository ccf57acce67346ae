#include "update-helper/settings.hpp"

#include <utility>

namespace zyl::updates {
namespace {

Settings& stored() {
  static Settings values;
  return values;
}

}  // namespace

const Settings& settings() { return stored(); }

void configure(Settings values) { stored() = std::move(values); }

}  // namespace zyl::updates
