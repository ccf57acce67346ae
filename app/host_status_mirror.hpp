#pragma once
// Every status the host role shows, also as one line "ZYL Host: <status>"
// on standard output (the application's tests wait for it). Apart from the
// shell: the host's window headers need Qt's keyword macros, the player's
// views build without them. Main thread.
#include <QObject>

#include <memory>

namespace zyl::host {
class ZYLHostRole;
}

namespace zyl::app {

// The current status at once, then each new one until the object goes.
std::unique_ptr<QObject> mirrorHostStatus(host::ZYLHostRole& role);

}  // namespace zyl::app
