// One input as a sequence of attempt commands, one JSON object per line, sent
// to a host's and a player's attempt made from the backend's grant
// documents. A line "wait" lets 20 s pass. Every command either answers or
// fails the way the command entry reports, a failure changes no flag, and
// the flags keep their rules: closed and fenced are final, permitted needs
// an attested, activated attempt, and the bound identity never changes.
#include <array>
#include <chrono>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.hpp"
#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "smart-bridge/broker/mac_broker_runtime.hpp"
#include "smart-bridge/contract/internet_error.hpp"
#include "tests/support/backend/grant_documents.hpp"

namespace {

namespace internet = zyl::internet;
namespace pilot = zyl::internet::pilot;
using namespace std::chrono_literals;
using internet::Role;
using zyl::platform::Json;
using zyl::test::backend::GrantDocuments;

// The instant the seeds were written for.
const zyl::platform::WallTime kNow = std::chrono::sys_days{std::chrono::January / 5 / 2026} + 10h;

bool knownFailure(std::string_view what) {
  for (const std::string_view known : std::initializer_list<std::string_view>{"INTERNET_TRANSPORT_INVALID", "RTC_SCHEMA", "RTC_RANGE", "RTC_STACK", "RTC_IDENTITY", "RTC_MEDIA",
        "RTC_SESSION_LIFETIME", pilot::paired_identity_error, pilot::attempt_ended, "internet_backend"})
    if (what == known) return true;
  return false;
}

using Flags = std::array<bool, 6>;

Flags flagsOf(const pilot::MacBrokerRuntime& attempt) {
  return {attempt.closed, attempt.fenced, attempt.identity_bound, attempt.active, attempt.approved,
          attempt.continuous};
}

// Runs one command; answers whether it succeeded. Failures must be the ones
// the command entry turns into its two error replies.
bool answered(pilot::MacBrokerRuntime& attempt, const Json& command) {
  try {
    const Json reply = attempt.call(command);
    ZYL_FUZZ_CHECK(!reply.is_null());
    return true;
  } catch (const internet::Error& error) {
    ZYL_FUZZ_CHECK(!error.authentication() && error.status() == 0 && error.code().empty());
  } catch (const Json::exception&) {
  } catch (const std::runtime_error& failure) {
    ZYL_FUZZ_CHECK(knownFailure(failure.what()));
  } catch (const std::invalid_argument& refusal) {
    ZYL_FUZZ_CHECK(knownFailure(refusal.what()));
  }
  return false;
}

void checkState(const pilot::MacBrokerRuntime& attempt, const Flags& before, const Json& identityBefore) {
  const Flags after = flagsOf(attempt);
  // Closed and fenced are never undone; a bound identity stays bound and the same.
  ZYL_FUZZ_CHECK(!before[0] || after[0]);
  ZYL_FUZZ_CHECK(!before[1] || after[1]);
  ZYL_FUZZ_CHECK(!before[2] || (after[2] && attempt.identity() == identityBefore));
  if (attempt.closed) ZYL_FUZZ_CHECK(!attempt.live() && !attempt.approved && !attempt.active);
  if (attempt.permitted())
    ZYL_FUZZ_CHECK(!attempt.closed && !attempt.fenced && attempt.approved && attempt.active);
  const Json snapshot = attempt.snapshot_json();
  ZYL_FUZZ_CHECK(snapshot.size() == 12 && snapshot.at("config").size() == 16);
}

void run(std::string_view text, Role role) {
  zyl::platform::ScopedTestClock clock(1h, kNow);
  const GrantDocuments documents(kNow);
  const Role peer = role == Role::host ? Role::player : Role::host;
  const auto attempt = pilot::MacBrokerRuntime::create(
      pilot::Route::parse(documents.grant(role), role, documents.account(role), documents.listed(peer),
                          documents.access_request_id, zyl::platform::monotonicNow() + 1h),
      documents.grant(role), {0x10A});

  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line == "wait") {
      clock.advance(20s);
      continue;
    }
    Json command;
    try {
      command = zyl::platform::parseJson(line);
    } catch (const zyl::platform::JsonError&) {
      continue;
    }
    const Flags before = flagsOf(*attempt);
    const Json identityBefore = attempt->identity();
    if (!answered(*attempt, command)) {
      // A refused command leaves every flag as it was.
      ZYL_FUZZ_CHECK(flagsOf(*attempt) == before);
    }
    checkState(*attempt, before, identityBefore);
  }
}

}  // namespace

ZYL_FUZZ_TARGET(attempt_commands) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  run(text, Role::host);
  run(text, Role::player);
}
