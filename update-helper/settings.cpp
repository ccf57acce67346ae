/*
 * Keeps the settings and the ready flag in function-local statics, built on first use, so
 * cacheReady() answers false even before configure() has run.
 */
#include "update-helper/settings.hpp"

#include <utility>

namespace zyl::updates {
namespace {

Settings& stored() {
  static Settings values;
  return values;
}

bool& readyFlag() {
  static bool ready = false;
  return ready;
}

}  // namespace

const Settings& settings() { return stored(); }

void configure(Settings values) { stored() = std::move(values); }

bool cacheReady() { return readyFlag(); }

void markCacheReady() { readyFlag() = true; }

}  // namespace zyl::updates
