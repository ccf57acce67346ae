#include "stream-ui/controllers/controller_haptics.hpp"

namespace zyl::ui {

// Nothing plays yet: engines and players come with the controller output.
void ZYLControllerHaptics::stop() {}

}  // namespace zyl::ui
