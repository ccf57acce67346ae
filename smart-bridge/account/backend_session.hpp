#pragma once
// The authenticated connection of one device account to the internet
// backend: the saved device state, the signed challenge that earns a bearer
// token, one request function for every backend call and the account's
// periodic run (availability, heartbeat, observation).
//
// Owned by the account's worker; only that thread (and the jobs it runs)
// touches a session, so nothing here is locked. It reaches the backend and
// the device key only through the two functions it is given.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "smart-bridge/contract/internet_error.hpp"
#include "smart-bridge/records/account_records.hpp"

namespace zyl::internet {

// One backend request: method, path below the origin, bearer ("" for none),
// JSON body. It refuses to start once the token has fired.
using HttpFunction = std::function<Response(std::string_view method, std::string_view path, std::string_view bearer,
                                            const platform::Json& body, std::stop_token stop)>;
using IdentityFunction = std::function<Identity()>;

// The error of a reply outside 2xx: authentication for 401 and 403, its
// status and retry hint, and the backend's "error"."code" when that is 1..64
// characters of A-Z, 0-9 and "_" (any other code is dropped).
Error response_error(const Response& response);

class Session {
 public:
  // Loads the state file. A missing file is an unregistered device; a file
  // that exists but is not a private, well-formed state of this role leaves
  // the session broken for life (every authentication fails).
  Session(Role role, std::string platform, std::filesystem::path state_path, HttpFunction http,
          IdentityFunction identity);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Role role() const { return role_; }
  const std::string& platform() const { return platform_; }
  // The saved device state, null while the device is not registered.
  const platform::Json& state() const { return state_; }
  bool registered() const { return state_.is_object(); }
  // The host's saved internet availability; false for a player.
  bool saved_enabled() const;

  // The application's identity, asked for once and kept.
  const Identity& identity();

  // Makes sure a valid access token is held: reuses one before its deadline,
  // else proves the device with a signed challenge.
  void authenticate(std::stop_token stop);

  // One backend request; answers the reply's "data". 401 and 403 forget the
  // access token so the next sign-in proves the device again.
  platform::Json api(std::string_view method, std::string_view path, const platform::Json& body, std::stop_token stop,
                     bool with_bearer);

  // Authentication error unless the record describes this device: its id
  // (when `expected_id` is not empty), fingerprint, platform and role.
  void check_device(const platform::Json& record, std::string_view expected_id);

  // Writes the state to the state file, privately and atomically.
  void persist();

  // An authenticated request on behalf of the application: any method and
  // path, the reply's "data" back. Plain Error once the token has fired. A
  // refused token signs in again once, as a run does.
  platform::Json invoke(std::string_view method, std::string_view path, const platform::Json& body,
                        std::stop_token stop);

  // Registration, one step at a time. The identity this account registers:
  // {"role", "native_id", "public_key"}; an authentication Error when the
  // saved state is broken or names another key or native id.
  platform::Json registration_identity();
  // {"signature"} over the registration text of {"payload", "challenge"},
  // signed only when the payload is this platform's, lists this identity and
  // the challenge's "message" decodes to exactly the text built here.
  platform::Json registration_sign(const platform::Json& request);
  // An unauthenticated POST to one of the two registration paths (any other
  // is a plain Error, nothing sent); the reply's "data".
  platform::Json registration_public(std::string_view path, const platform::Json& body, std::stop_token stop);
  // Keeps the backend's record of this device as the saved state (a state
  // already saved must name the same device and stays as it is) and writes
  // it. {"stored": true}; on any failure the saved state is unchanged.
  platform::Json registration_store(const platform::Json& record);

  // One periodic run: the host's pending availability, the heartbeat when
  // due, and the observation of the account. A request refused with 401 or
  // 403 signs in again and runs once more; refused again after that fresh
  // sign-in, it fails as a plain Error (only a refused challenge or token
  // request is an authentication error).
  Snapshot run(std::optional<bool> availability, bool heartbeat_wanted, bool observe_wanted, std::stop_token stop);

 private:
  Snapshot run_signed_in(std::optional<bool> availability, bool heartbeat_wanted, bool observe_wanted,
                         std::stop_token stop);
  // Signs in and runs `step`. A refused token is no revocation (a backend
  // forgets its tokens when it restarts): sign in again and run it once more.
  template <class Step>
  auto signed_in(std::stop_token stop, Step step) -> decltype(step()) {
    authenticate(stop);
    try {
      return step();
    } catch (const Error& error) {
      if (!refused_bearer(error)) throw;
    }
    authenticate(stop);
    try {
      return step();
    } catch (const Error& error) {
      if (refused_bearer(error)) throw after_fresh_sign_in(error);
      throw;
    }
  }
  static bool refused_bearer(const Error& error);
  static Error after_fresh_sign_in(const Error& error);
  void load_state();
  std::string device_id() const;
  void observe(Snapshot& snapshot, const std::string& device_id, std::stop_token stop);

  Role role_;
  std::string platform_;
  std::filesystem::path state_path_;
  HttpFunction http_;
  IdentityFunction identity_function_;
  std::optional<Identity> identity_;
  platform::Json state_;
  std::string access_token_;
  platform::Nanoseconds token_deadline_{0};  // monotonicNow() until which the token is reused
  platform::Nanoseconds next_heartbeat_{0};  // the first eligible run sends one
  bool state_broken_ = false;
};

}  // namespace zyl::internet
