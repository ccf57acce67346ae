#pragma once
// Hosts on 127.0.0.1 that the launch tests script, each serving mutual TLS
// with a given identity and taking any client:
//  - ScriptedLineHost answers one JSON line per connection with the test's
//    reply and counts the connections the client has closed since, so a
//    test knows the client's exchange is over before it moves the clock;
//  - ScriptedInviteHost is an inviting host's HTTP control API for what the
//    system's own invitation service never sends (a size and rate
//    recommendation): the invitation is accepted, each status request takes
//    the next scripted status (the last one repeating) with the request's
//    id, decisions and cancels get an empty object.
// Every request is kept in order. Each connection is served on the
// listener's thread for it; the state is shared with those threads, so a
// connection still being served when the host goes touches nothing freed.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/json.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-core/security/secure_listener.hpp"

namespace zyl::ui::test {

namespace scripted {

inline std::shared_ptr<core::ZYLSecureListener> listen(const core::ZYLDeviceIdentity& identity,
                                                       std::function<void(core::ZYLSecureConnection&)> serve) {
  auto listener = core::ZYLSecureListener::create(
      0, identity, nullptr, core::ZYLPeerTrustPolicy::local([](const std::string&) {}), std::chrono::seconds(10),
      [serve = std::move(serve)](core::ZYLSecureListener::Result result) {
        if (const auto* connection = std::get_if<0>(&result)) {
          try {
            serve(**connection);
          } catch (const std::exception&) {
          }
          (*connection)->close();
        }
      },
      "127.0.0.1");
  listener->start();
  return listener;
}

inline void send(core::ZYLSecureConnection& connection, const std::string& text) {
  connection.send(platform::ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace scripted

class ScriptedLineHost {
 public:
  ScriptedLineHost(const core::ZYLDeviceIdentity& identity, const platform::Json& reply)
      : state_(std::make_shared<State>()) {
    state_->reply = reply.dump() + "\n";
    listener_ = scripted::listen(identity, [state = state_](core::ZYLSecureConnection& connection) {
      const auto line = connection.receiveLine(65'536, std::chrono::seconds(10));
      std::string reply;
      {
        const std::lock_guard lock(state->mutex);
        state->commands.push_back(platform::Json::parse(line.begin(), line.end(), nullptr, false));
        reply = state->reply;
      }
      scripted::send(connection, reply);
      try {
        while (!connection.receiveAvailable(4096).empty()) {
        }
      } catch (const std::exception&) {
      }
      const std::lock_guard lock(state->mutex);
      ++state->closed;
    });
  }

  std::uint16_t port() const { return *listener_->port(); }
  std::vector<platform::Json> commands() const {
    const std::lock_guard lock(state_->mutex);
    return state_->commands;
  }
  // Connections the client closed after its reply.
  std::size_t closed() const {
    const std::lock_guard lock(state_->mutex);
    return state_->closed;
  }

 private:
  struct State {
    std::mutex mutex;
    std::string reply;
    std::vector<platform::Json> commands;
    std::size_t closed = 0;
  };
  std::shared_ptr<State> state_;
  std::shared_ptr<core::ZYLSecureListener> listener_;
};

class ScriptedInviteHost {
 public:
  struct Request {
    std::string path;
    platform::Json body;
  };

  ScriptedInviteHost(const core::ZYLDeviceIdentity& identity, std::vector<platform::Json> statuses)
      : state_(std::make_shared<State>()) {
    state_->statuses = std::move(statuses);
    listener_ = scripted::listen(identity, [state = state_](core::ZYLSecureConnection& connection) {
      serve(*state, connection);
    });
  }

  // The port a discovered host announces: the API listens one above it.
  std::uint16_t controlPort() const { return static_cast<std::uint16_t>(*listener_->port() - 1); }
  std::vector<Request> requests() const {
    const std::lock_guard lock(state_->mutex);
    return state_->requests;
  }
  std::vector<std::string> paths() const {
    std::vector<std::string> made;
    for (const auto& request : requests()) made.push_back(request.path);
    return made;
  }

 private:
  struct State {
    std::mutex mutex;
    std::vector<platform::Json> statuses;
    std::size_t nextStatus = 0;
    std::vector<Request> requests;
  };

  static std::string reply(const platform::Json& body) {
    const std::string text = body.dump();
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(text.size()) +
           "\r\nConnection: close\r\n\r\n" + text;
  }

  // The answer to `request`, which is kept first.
  static std::string answer(State& state, Request request) {
    const std::lock_guard lock(state.mutex);
    state.requests.push_back(request);
    if (request.path == "/v1/host-invite") return reply({{"status", "accepted"}});
    if (request.path != "/v1/host-invite/status" || state.statuses.empty()) return reply(platform::Json::object());
    auto status = state.statuses[std::min(state.nextStatus, state.statuses.size() - 1)];
    ++state.nextStatus;
    if (request.body.is_object()) status["requestId"] = request.body.value("requestId", "");
    return reply(status);
  }

  static void serve(State& state, core::ZYLSecureConnection& connection) {
    std::string data;
    std::size_t headEnd = std::string::npos;
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
      const auto chunk = connection.receiveAvailable(65'536);
      data.append(chunk.begin(), chunk.end());
    }
    const auto lengthAt = data.find("Content-Length: ");
    const std::size_t length = lengthAt < headEnd ? std::stoul(data.substr(lengthAt + 16)) : 0;
    while (data.size() < headEnd + 4 + length) {
      const auto chunk = connection.receiveAvailable(65'536);
      data.append(chunk.begin(), chunk.end());
    }
    const auto pathStart = data.find(' ') + 1;
    scripted::send(connection, answer(state, {data.substr(pathStart, data.find(' ', pathStart) - pathStart),
                                              platform::Json::parse(data.substr(headEnd + 4, length), nullptr, false)}));
  }

  std::shared_ptr<State> state_;
  std::shared_ptr<core::ZYLSecureListener> listener_;
};

}  // namespace zyl::ui::test
