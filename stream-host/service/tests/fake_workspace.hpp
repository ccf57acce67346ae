/*
 * Lets a session test decide when and how an open call ends. The workspace notes each target and
 * keeps the completion in a queue, which `complete` answers oldest first, while the applications
 * already running come from a map the test fills. Handles count the terminate and force calls they
 * receive, and either end at the first terminate or hold out until they are forced.
 */
#pragma once
// A workspace and running applications that the session tests script: open
// calls wait until the test completes them.
#include <functional>
#include <map>
#include <vector>

#include "platform/launcher/application_workspace.hpp"

namespace zyl::host::test {

class FakeHandle final : public platform::MacRunningApplicationHandle {
 public:
  explicit FakeHandle(bool endsOnTerminate = true) : endsOnTerminate_(endsOnTerminate) {}
  bool isTerminated() override { return ended; }
  bool terminate() override {
    ++terminateCalls;
    if (endsOnTerminate_) ended = true;
    // Returns true even when the application stays up, so a caller has to ask isTerminated to
    // learn whether it has ended.
    return true;
  }
  bool forceTerminate() override {
    ++forceCalls;
    ended = true;
    return true;
  }

  bool ended = false;
  int terminateCalls = 0;
  int forceCalls = 0;

 private:
  bool endsOnTerminate_;
};

class FakeWorkspace final : public platform::MacApplicationWorkspace {
 public:
  void openApplication(const std::filesystem::path& application, platform::OpenCompletion completion) override {
    opened.push_back(application.string());
    pending.push_back(std::move(completion));
  }
  void openURL(const std::string& url, platform::OpenCompletion completion) override {
    opened.push_back(url);
    pending.push_back(std::move(completion));
  }
  platform::ApplicationHandle runningApplication(const std::string& identifier) override {
    const auto found = running.find(identifier);
    // An identifier the test did not register gives null, meaning that no such application is
    // running.
    return found == running.end() ? nullptr : found->second;
  }

  // Completes the oldest open call.
  void complete(platform::ApplicationHandle handle, std::optional<platform::DomainError> error = std::nullopt) {
    // Taken out of the queue before it is called, so a completion that opens something else can
    // add to the queue. At least one open must be pending, because front on an empty vector is
    // undefined.
    auto completion = std::move(pending.front());
    pending.erase(pending.begin());
    completion(std::move(handle), std::move(error));
  }

  std::vector<std::string> opened;
  std::vector<platform::OpenCompletion> pending;
  std::map<std::string, platform::ApplicationHandle> running;
};

}  // namespace zyl::host::test
