/*
 * Hands out the application identifier constant as a view, without copying.
 */
#include "app/instance_entry.hpp"

namespace zyl::app {

std::string_view applicationIdentifier() { return kApplicationIdentifier; }

}  // namespace zyl::app
