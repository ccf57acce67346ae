/*
 * Prints the host's current status and then each later one, flushing every line so that a reader
 * on a pipe gets it at once.
 */
#include "app/host_status_mirror.hpp"

#include <QLabel>

#include <cstdio>

#include "stream-host/window/host_role.hpp"
#include "stream-host/window/host_window_controller.hpp"

namespace zyl::app {
namespace {

void print(const QString& text) {
  std::printf("ZYL Host: %s\n", text.toUtf8().constData());
  std::fflush(stdout);
}

}  // namespace

std::unique_ptr<QObject> mirrorHostStatus(host::ZYLHostRole& role) {
  auto mirror = std::make_unique<QObject>();
  auto& controller = role.controller();
  // The mirror is the connection's context object, so destroying it disconnects print().
  QObject::connect(&controller, &host::HostWindowController::statusShown, mirror.get(), print);
  print(controller.statusLabel->text());
  return mirror;
}

}  // namespace zyl::app
