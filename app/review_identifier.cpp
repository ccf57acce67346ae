#include "app/instance_entry.hpp"

namespace zyl::app {

// The review build: the one constant by which it differs.
std::string_view applicationIdentifier() { return kReviewIdentifier; }

}  // namespace zyl::app
