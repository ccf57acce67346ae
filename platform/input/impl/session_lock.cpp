#include "platform/input/impl/session_lock.hpp"

#include <dbus/dbus.h>

#include <chrono>
#include <memory>

namespace zyl::platform::input {
namespace {

using namespace std::chrono_literals;

constexpr int kAnswerMilliseconds = 250;
constexpr Nanoseconds kAnswerLifetime = 1s;

struct ClosedConnection {
  void operator()(DBusConnection* connection) const {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
  }
};
struct UnrefMessage {
  void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Connection = std::unique_ptr<DBusConnection, ClosedConnection>;
using Message = std::unique_ptr<DBusMessage, UnrefMessage>;

class Error {
 public:
  Error() { dbus_error_init(&error_); }
  ~Error() { dbus_error_free(&error_); }
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;
  DBusError* get() { return &error_; }

 private:
  DBusError error_;
};

// The boolean inside the variant a Properties.Get answers with.
std::optional<bool> booleanOf(DBusMessage* reply) {
  DBusMessageIter top;
  if (!dbus_message_iter_init(reply, &top) || dbus_message_iter_get_arg_type(&top) != DBUS_TYPE_VARIANT)
    return std::nullopt;
  DBusMessageIter inside;
  dbus_message_iter_recurse(&top, &inside);
  if (dbus_message_iter_get_arg_type(&inside) != DBUS_TYPE_BOOLEAN) return std::nullopt;
  dbus_bool_t value = FALSE;
  dbus_message_iter_get_basic(&inside, &value);
  return value != FALSE;
}

}  // namespace

std::optional<bool> askSessionLocked() {
  dbus_threads_init_default();
  Error error;
  // A private connection, closed after the question: the shared one would
  // outlive this library and end the process when the bus goes.
  Connection bus(dbus_bus_get_private(DBUS_BUS_SYSTEM, error.get()));
  if (!bus) return std::nullopt;
  dbus_connection_set_exit_on_disconnect(bus.get(), FALSE);
  // "auto" is logind's name for the caller's own session.
  Message ask(dbus_message_new_method_call("org.freedesktop.login1", "/org/freedesktop/login1/session/auto",
                                           "org.freedesktop.DBus.Properties", "Get"));
  if (!ask) return std::nullopt;
  const char* interface = "org.freedesktop.login1.Session";
  const char* property = "LockedHint";
  if (!dbus_message_append_args(ask.get(), DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                                DBUS_TYPE_INVALID))
    return std::nullopt;
  Message reply(dbus_connection_send_with_reply_and_block(bus.get(), ask.get(), kAnswerMilliseconds, error.get()));
  if (!reply) return std::nullopt;
  return booleanOf(reply.get());
}

bool SessionLockCache::locked() {
  std::lock_guard guard(lock_);
  const Nanoseconds now = monotonicNow();
  if (!asked_ || now - *asked_ >= kAnswerLifetime) {
    // Not knowing is not a lock: a host outside a login session takes input.
    locked_ = askSessionLocked().value_or(false);
    asked_ = monotonicNow();
  }
  return locked_;
}

}  // namespace zyl::platform::input
