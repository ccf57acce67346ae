#pragma once
// The application: the host window on the X display, over the host service.
#include <string>

namespace zyl::app {

// True when an X server answers on $DISPLAY.
bool xDisplayReachable();

// Opens the host window and runs the event loop until the application
// quits, then ends the process with its exit status. Without a reachable X
// display it says so on `err` and returns 1 before Qt starts.
int runHostApplication(int argc, char** argv, bool review, std::string& err);

}  // namespace zyl::app
