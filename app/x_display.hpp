#pragma once

namespace zyl::app {

// True when an X server answers on $DISPLAY.
bool xDisplayReachable();

}  // namespace zyl::app
