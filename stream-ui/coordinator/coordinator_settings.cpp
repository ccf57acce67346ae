// Applying the streaming settings and the host configuration, and the
// device's codec preparation and recheck.
#include <exception>

#include "platform/display/display_service.hpp"
#include "stream-ui/coordinator/mobile_coordinator.hpp"
#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {

namespace task = platform::task;

namespace {

// The display's real size: hosts size a desktop session to it, and a
// session's start refuses any size beyond it.
core::ZYLReceiverMediaCapabilities detectedCapabilities(ZYLDisplayPixels display) {
  // Only the display size varies between calls; the remaining arguments are fixed.
  return core::ZYLReceiverMediaCapabilities::detected(display.width, display.height, 60, false, 2, false);
}

ZYLDisplayPixels systemMainDisplay() {
  const auto service = platform::systemDisplayService();
  const auto id = service->mainDisplay();
  // A missing or inactive main display yields a default-constructed size, and the callers carry on
  // with it.
  if (!id) return {};
  const auto display = service->display(*id);
  if (!display || !display->active) return {};
  return {display->pixelsWide, display->pixelsHigh};
}

// "summary\nreason" per result, joined by line feeds.
std::string decoderReport(const std::vector<core::ZYLDeviceCodecResult>& results) {
  std::string report;
  for (const auto& result : results) {
    // Added before each result but the first, so the report does not end in a line feed.
    if (!report.empty()) report += '\n';
    report += result.summary() + "\n" + result.reason;
  }
  return report;
}

}  // namespace

// The startup wait and the recheck both ask for this profile, so their reports describe the same
// load: 1080p at 60 frames and 20 Mbit/s in 8 bits.
core::ZYLDeviceCodecProfile ZYLMobileCoordinator::referenceDecodeProfile() {
  return {.width = 1920,
          .height = 1080,
          .fps = 60,
          .bitDepth = 8,
          .bitrate = 20'000'000,
          .lowLatency = true,
          .hdr = false,
          .chroma444 = false,
          .maximumFrameDelayCount = 0,
          .prioritizeEncodingSpeed = true};
}

// The picture text is fixed, since the player decides it; only the audio route and the pacing
// depend on the configuration.
ZYLHostSettingsPresentation ZYLMobileCoordinator::hostSettingsOf(const ZYLHostConfiguration& configuration) {
  return ZYLHostSettingsPresentation(ZYLCopy::text("Follows Player settings", "Mengikuti pengaturan Player"),
                                     ZYLCopy::hostAudioRoute(configuration.audio),
                                     ZYLCopy::framePacing(configuration.response));
}

// Checks and encodes before it changes anything, so a refused draft or a failed encoding leaves
// storage, display and service as they were.
void ZYLMobileCoordinator::applyStreamingSettings(const ZYLStreamingSettingsDraft& settings) {
  const auto now = current();
  if (!settings.isSupported(now->capabilities, now->streamingSettings)) return;
  std::string encoded;
  try {
    encoded = settings.encoded();
  } catch (const std::exception&) {
    return;
  }
  storeDefault(kStreamingSettingsKey, platform::Json(std::move(encoded)));
  setPresentation(&ZYLDashboardPresentation::streamingSettings, settings);
  // Without a service there is nothing to tell: makeReceiverService reads the settings from the
  // presentation when it builds one.
  if (receiverService_) receiverService_->updateStreamingSettings(receiverSettings(settings));
}

// Follows the same order as applyStreamingSettings: check, encode, store, show.
void ZYLMobileCoordinator::applyHostConfiguration(const ZYLHostConfiguration& configuration) {
  if (!configuration.productAllowed(configuration.mediaProfile(configuration.resolution))) return;
  std::string encoded;
  try {
    encoded = configuration.encoded();
  } catch (const std::exception&) {
    return;
  }
  storeDefault(kHostConfigurationKey, platform::Json(std::move(encoded)));
  setPresentation(&ZYLDashboardPresentation::hostConfiguration, configuration);
  // The summary is derived from the configuration, so the two are published together.
  setPresentation(&ZYLDashboardPresentation::hostSettings, hostSettingsOf(configuration));
}

void ZYLMobileCoordinator::recheckDeviceCodecs() {
  const auto now = current();
  if (now->streaming || now->hostStarting) return;
  const ZYLHostConfiguration& configuration = now->hostConfiguration;
  environment_.codecs.recheck(configuration.mediaProfile(configuration.resolution));
  // The new probe is awaited off the main queue, and its outcome is applied when it ends.
  codecRecheckTask(weak_from_this(), environment_.codecs, displayReader());
}

// The host benchmark is offered but never runs: the completion is not called.
void ZYLMobileCoordinator::runHostBenchmark(std::function<void(ZYLFramePacing)>) {}

// A reader supplied by the environment takes precedence over the system's main display.
std::function<ZYLDisplayPixels()> ZYLMobileCoordinator::displayReader() const {
  return environment_.mainDisplay ? environment_.mainDisplay : systemMainDisplay;
}

// Updates the advertised capabilities, the dashboard and the diagnostic text together. The codec
// flags come from the detected capabilities; the results supply the text alone.
void ZYLMobileCoordinator::applyCodecResults(const std::vector<core::ZYLDeviceCodecResult>& results,
                                             ZYLDisplayPixels display, std::string noReport, bool tellService) {
  receiverMediaCapabilities_ = detectedCapabilities(display);
  // At startup tellService is false because no service exists yet; the one built next takes the
  // member's value.
  if (tellService && receiverService_) receiverService_->updateMediaCapabilities(receiverMediaCapabilities_);
  auto capabilities = current()->capabilities;
  capabilities.supportsHEVC = receiverMediaCapabilities_.hevcSupported;
  setPresentation(&ZYLDashboardPresentation::capabilities, capabilities);
  // The same local copy is changed again, so the second publication still carries the HEVC flag
  // set above.
  capabilities.supportsAV1 = receiverMediaCapabilities_.av1Supported;
  setPresentation(&ZYLDashboardPresentation::capabilities, capabilities);
  decoderDiagnostic_ = results.empty() ? std::move(noReport) : decoderReport(results);
}

// Probes the codecs, reads the display and only then starts the receiver, so its first
// announcement already carries the capabilities. A failed probe or display read does not hold the
// start back, but a cancel ends it.
ZYLMobileCoordinator::Task<> ZYLMobileCoordinator::codecStartupTask(Weak weak, core::ZYLDeviceCodecProfile selected) {
  ZYLCodecCapabilitiesPort codecs;
  std::function<ZYLDisplayPixels()> display;
  {
    const auto self = weak.lock();
    if (!self) co_return;
    // Copied so that the long wait needs neither the coordinator nor its environment.
    codecs = self->environment_.codecs;
    display = self->displayReader();
  }
  // Probing and its wait block for up to 90 s, the display is read from
  // its server: never on the main queue.
  auto prepareAndWait = [codecs, selected] {
    codecs.prepareStartup(false, selected);
    return codecs.wait(referenceDecodeProfile());
  };
  std::vector<core::ZYLDeviceCodecResult> results;
  try {
    results = co_await task::offMain(prepareAndWait);
  } catch (const platform::CancellationError&) {
    co_return;
  } catch (const std::exception&) {
    results.clear();  // no report: the receiver still starts
  }
  ZYLDisplayPixels pixels;
  try {
    pixels = co_await task::offMain(display);
  } catch (const platform::CancellationError&) {
    co_return;
  } catch (const std::exception&) {
    pixels = {};
  }
  // A cancel may have come after the last wait returned; without this check it would still build a
  // receiver.
  if (co_await task::stopRequested()) co_return;
  {
    const auto self = weak.lock();
    // Ends here if a receiver was built meanwhile: applying without telling it would leave it with
    // older capabilities than the dashboard shows.
    if (!self || self->receiverService_) co_return;
    self->applyCodecResults(results, pixels, "Unsupported \u00B7 Native codec preparation did not produce a report.",
                            false);
    // Must follow applyCodecResults, because both receiver parts take the media capabilities when
    // they are built.
    self->startReceiver();
  }
  // The wait ran out before the run under load: the receiver offers what
  // the run proves once it ends, not what it had proven by then.
  while (codecs.checking && co_await task::offMain(codecs.checking)) {
    // Awaited one at a time, so the results of two rechecks from this loop cannot cross.
    Task<> again = codecRecheckTask(weak, codecs, display);
    co_await again;
    if (co_await task::stopRequested()) co_return;
  }
}

// Serves the user's recheck and the loop after startup. It waits for the report but does not begin
// a probe, so the caller must have one under way or finished.
ZYLMobileCoordinator::Task<> ZYLMobileCoordinator::codecRecheckTask(Weak weak, ZYLCodecCapabilitiesPort codecs,
                                                                    std::function<ZYLDisplayPixels()> display) {
  auto wait = [codecs] { return codecs.wait(referenceDecodeProfile()); };
  std::vector<core::ZYLDeviceCodecResult> results;
  try {
    results = co_await task::offMain(wait);
  } catch (const platform::CancellationError&) {
    co_return;
  } catch (const std::exception&) {
    results.clear();
  }
  // Read again with each recheck, so a display size that has changed reaches the capabilities too.
  ZYLDisplayPixels pixels;
  try {
    pixels = co_await task::offMain(display);
  } catch (const platform::CancellationError&) {
    co_return;
  } catch (const std::exception&) {
    pixels = {};
  }
  // Locked after both waits; if the coordinator is gone, the results are dropped. A running
  // service is told, unlike at startup.
  if (const auto self = weak.lock()) self->applyCodecResults(results, pixels, "", true);
}

}  // namespace zyl::ui
