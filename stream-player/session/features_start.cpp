// Starting a session's extension features once its media flows: one
// DesktopExtensions per session, made from what the host granted.
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "stream-player/extensions/extension_binding_refused.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/session/extension_features.hpp"
#include "stream-player/session/session_texts.hpp"

namespace zyl::player {

namespace {

DesktopExtensions::Settings featureSettings(const DesktopSessions::Context& record) {
  DesktopExtensions::Settings settings;
  settings.target = record.target;
  settings.port = record.extensionPort;
  settings.session = record.sessionID;
  settings.generation = record.generation;
  const auto generation = record.source.find("generation");
  settings.source = generation != record.source.end() && generation->is_string() ? generation->get<std::string>() : "";
  settings.scopes = record.grantedExtras;
  settings.gamepadAvailable = (record.grantedInputs & 4) != 0 && record.gamepadAvailable;
  settings.runtime = record.rtc();
  settings.inputDevices = record.grantedInputs;
  settings.windowsSignIn = record.windowsSignIn;
  return settings;
}

// True while `record` is the manager's record for its computer and not closing.
bool currentRecord(const DesktopSessions& manager, const std::shared_ptr<DesktopSessions::Context>& record) {
  return !record->closing && manager.context(record->target.computer.id) == record;
}

platform::MainTask<> runFeatures(std::weak_ptr<DesktopSessions> weak, std::weak_ptr<DesktopSessions::Context> weakRecord,
                                 std::shared_ptr<DesktopExtensions> extensions) {
  bool started = true;
  // A refused binding is the host's answer, and says so; any other failure
  // leaves the session's state unknown.
  std::string_view failure = kUnknownStatus;
  try {
    co_await extensions->start();
  } catch (const platform::CancellationError&) {
    throw;  // the session's end closes the features
  } catch (const ExtensionBindingRefused&) {
    started = false;
    failure = kInputRefused;
  } catch (...) {
    started = false;
  }
  if (started) {
    // A session paused while its features started tells the host now.
    if (auto record = weakRecord.lock(); record && record->paused) extensions->setPaused(true);
    co_return;
  }
  extensions->close();
  auto self = weak.lock();
  auto record = weakRecord.lock();
  if (!self || !record || !currentRecord(*self, record)) co_return;
  const auto report = self->changed;
  report(record->target.computer.id, std::string(failure));
}

}  // namespace

DesktopSessions::Task<> DesktopSessions::startFeatures(Record record) {
  if (steps.startFeatures) return steps.startFeatures(std::move(record));
  if (record->extensionPort == 0 || record->features) return record->featureTask;
  auto extensions = DesktopExtensions::make(featureSettings(*record), openExtensions);
  auto features = std::make_shared<ExtensionFeatures>(extensions);
  record->features = features;
  if (record->lastFrame) extensions->markFrame(*record->lastFrame);
  extensions->changed = [weak = weak_from_this(), weakRecord = std::weak_ptr<Context>(record),
                         weakFeatures = std::weak_ptr<ExtensionFeatures>(features)] {
    auto self = weak.lock();
    auto current = weakRecord.lock();
    auto shown = weakFeatures.lock();
    if (!self || !current || !shown || !currentRecord(*self, current)) return;
    const auto report = self->featuresChanged;
    report(current->target.computer.id, shown);
  };
  record->featureTask = runFeatures(weak_from_this(), record, std::move(extensions));
  return record->featureTask;
}

}  // namespace zyl::player
