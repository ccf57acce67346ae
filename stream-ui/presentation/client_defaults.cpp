/*
 * Gives each caller its own UserDefaults value for the client's domain.
 */
#include "stream-ui/presentation/client_defaults.hpp"

namespace zyl::ui {

platform::UserDefaults clientDefaults() { return platform::UserDefaults(kClientDefaultsDomain); }

}  // namespace zyl::ui
