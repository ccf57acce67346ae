/*
 * Turns the draft and the device's capabilities into a page of three sections, and carries a codec
 * report from the device inventory to the first of them. Each call to page() reads the draft, the
 * capabilities and the report afresh, while the controls write back through bindings on the same
 * draft. The report starts from the stored results in the constructor. After that, load marks the
 * screen as checking, waits on another queue and passes the text to show, which stores it and
 * tells the view. The callbacks of the codec section and the load hold the screen weakly, so
 * neither keeps it alive.
 */
#include "stream-ui/settings/rules/video_settings.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
#include <utility>

#include "platform/log.hpp"
#include "stream-core/protocol/device_codec_capabilities.hpp"
#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {
namespace {

using namespace settings;
using Draft = ZYLStreamingSettingsDraft;

// Does not wait, unlike reportAfterWait. An exception is logged and becomes an empty list, so the
// constructor that calls this still completes and the screen opens with an empty report.
std::vector<core::ZYLDeviceCodecResult> storedResults() {
  try {
    return core::ZYLDeviceCodecCapabilities::results(ZYLVideoSettings::referenceProfile());
  } catch (const std::exception& error) {
    platform::log::error("settings", std::string("the device codec report could not be read: ") + error.what());
    return {};
  }
}

// Off the main queue: blocks up to 90 s for the device inventory.
std::string reportAfterWait() {
  std::vector<core::ZYLDeviceCodecResult> results;
  std::optional<std::string> failure;
  try {
    results = core::ZYLDeviceCodecCapabilities::wait(ZYLVideoSettings::referenceProfile());
    // The recorded failure is asked for only when the wait ended without results. After an
    // exception it stays unset, and the text falls back to the general wording at the end.
    if (results.empty()) failure = core::ZYLDeviceCodecCapabilities::inspectionFailure();
  } catch (const std::exception& error) {
    platform::log::error("settings", std::string("the device codec report could not be read: ") + error.what());
    results.clear();
  }
  if (!results.empty()) return ZYLVideoSettings::reportText(results);
  return "Unsupported \u00B7 " + failure.value_or("No complete native codec report");
}

// The integer part, truncated toward zero; a value no whole number holds reads 0.
std::string wholeMegabits(double megabits) {
  // The limit lies just under the largest 64-bit integer, about 9.22e18, because converting a
  // double outside that range is undefined in C++. So 20.9 gives "20 Mbps", while NaN, infinity
  // and 1e19 give "0 Mbps".
  constexpr double kLimit = 9.0e18;
  if (!std::isfinite(megabits) || std::abs(megabits) >= kLimit) return "0 Mbps";
  return std::to_string(static_cast<std::int64_t>(megabits)) + " Mbps";
}

// Copies a fixed list of any length into a vector, which gives the locked and unlocked rate lists
// one common type in the conditional of qualitySection.
template <std::size_t N>
std::vector<std::int64_t> rates(const std::array<std::int64_t, N>& list) {
  return {list.begin(), list.end()};
}

}  // namespace

// The first report is stored directly rather than through show: no listener can be set yet, and
// checking_ stays false until a load begins.
ZYLVideoSettings::ZYLVideoSettings(ZYLBinding<Draft> draft, ZYLMobileCapabilities capabilities,
                                   std::function<void()> recheckCodecs)
    : draft_(std::move(draft)),
      capabilities_(std::move(capabilities)),
      recheckCodecs_(std::move(recheckCodecs)),
      codecReport_(reportText(storedResults())) {}

// Uses new because the constructor is private and std::make_shared could not reach it. The
// shared_ptr made here is also what lets weak_from_this work in loadCodecReport and codecSection.
std::shared_ptr<ZYLVideoSettings> ZYLVideoSettings::make(ZYLBinding<Draft> draft, ZYLMobileCapabilities capabilities,
                                                         std::function<void()> recheckCodecs) {
  return std::shared_ptr<ZYLVideoSettings>(
      new ZYLVideoSettings(std::move(draft), std::move(capabilities), std::move(recheckCodecs)));
}

// Both the stored read and the wait ask for this one profile, so the first report and the ones
// that replace it describe the same case.
core::ZYLDeviceCodecProfile ZYLVideoSettings::referenceProfile() {
  core::ZYLDeviceCodecProfile profile;
  profile.width = 1920;
  profile.height = 1080;
  profile.fps = 60;
  profile.bitDepth = 8;
  profile.bitrate = 20'000'000;
  profile.lowLatency = true;
  profile.hdr = false;
  profile.chroma444 = false;
  profile.maximumFrameDelayCount = 0;
  profile.prioritizeEncodingSpeed = true;
  return profile;
}

std::string ZYLVideoSettings::reportText(const std::vector<core::ZYLDeviceCodecResult>& results) {
  std::string text;
  for (const auto& result : results) {
    // The line feed goes before each result but the first, so none trails at the end. The test
    // holds even for empty strings, since each result adds at least its own line feed.
    if (!text.empty()) text += '\n';
    text += result.summary() + '\n' + result.reason;
  }
  return text;
}

platform::MainTask<> ZYLVideoSettings::loadCodecReport() { return load(weak_from_this()); }

// Static, with the weak pointer by value: the coroutine keeps its own copy across the wait and has
// no this that could go away meanwhile.
platform::MainTask<> ZYLVideoSettings::load(std::weak_ptr<ZYLVideoSettings> screen) {
  // The strong pointer lives only inside this if, so it is released before the wait and does not
  // hold a closed screen for its length. The old report stays readable while the new one is
  // fetched.
  if (auto shown = screen.lock()) {
    shown->show(true, shown->codecReport_);
  } else {
    co_return;
  }
  // Captures nothing, so the work off the main queue touches no field of the screen.
  const auto wait = [] { return reportAfterWait(); };
  std::string report = co_await platform::task::offMain(platform::GlobalQueue::Priority::utility, wait);
  // Locked again because the screen may have been destroyed during the wait; the report is then
  // dropped.
  if (auto shown = screen.lock()) shown->show(false, std::move(report));
}

void ZYLVideoSettings::recheck() {
  // The request goes out before the load starts, so that the wait follows it. Without a callback
  // the load still runs and reads the inventory again.
  if (recheckCodecs_) recheckCodecs_();
  // Runs on by itself: it holds the screen weakly.
  loadCodecReport();
}

// The report comes by value because load passes the screen's own codecReport_ back in. Both fields
// are written before changed_ runs, so a listener that builds the page at once sees a matching
// pair.
void ZYLVideoSettings::show(bool checking, std::string report) {
  checking_ = checking;
  codecReport_ = std::move(report);
  if (changed_) changed_();
}

// From call to call only the quality section gains or loses rows; the other two keep theirs and
// change only in content.
ZYLSettingsPageModel ZYLVideoSettings::page() { return {"Video", {codecSection(), qualitySection(), formatSection()}}; }

Section ZYLVideoSettings::codecSection() {
  const std::weak_ptr<ZYLVideoSettings> screen = weak_from_this();
  Section section{"codecs", ZYLCopy::text("Device codec capabilities", "Dukungan codec perangkat"), {}};
  section.items.emplace_back(SectionText{"report", codecReport_, 12, ZYLFontWeight::regular});
  // Disabled while checking, so the button cannot start a second load during the first. The
  // section's task does not look at checking_ and can still start one.
  section.items.emplace_back(TextButton{"recheck", checking_ ? "Checking" : ZYLCopy::text("Recheck", "Periksa ulang"),
                                        !checking_, [screen] {
                                          if (auto shown = screen.lock()) shown->recheck();
                                        }});
  section.task = [screen] { return load(screen); };
  return section;
}

Section ZYLVideoSettings::qualitySection() {
  // One copy serves the whole section, so the rate list, the bitrate feedback and the slider's
  // label describe the same state of the draft.
  const Draft draft = draft_.get();
  Section section{"quality", ZYLCopy::text("Quality", "Kualitas"), {}};

  const auto resolutions = ZYLResolution::allCases();
  auto resolution = Picker::of<ZYLResolution>(
      ZYLCopy::text("Resolution", "Resolusi"), ZYLCopy::text("Requested stream size", "Ukuran stream yang diminta"),
      {resolutions.begin(), resolutions.end()}, [](const ZYLResolution& value) { return std::string(value.rawValue()); },
      fieldBinding(draft_, &Draft::resolution), [this](const ZYLResolution& value) {
        // Automatic can be chosen even when the device lists no supported resolution; any other
        // size must be in the list.
        return value == ZYLResolution::automatic || capabilities_.supportedResolutions.contains(value);
      });
  resolution.id = "resolution";

  // Two separate rules apply: the unlock decides which rates are listed, the device's maximum
  // which of them can be chosen. With a maximum of 60, a listed 60 passes and a listed 90 does
  // not.
  auto frameRate = Picker::of<std::int64_t>(
      "Frame rate", std::nullopt,
      draft.unlockFrameRate ? rates(Draft::unlockedFrameRates) : rates(Draft::standardFrameRates),
      [](const std::int64_t& value) { return std::to_string(value) + " FPS"; },
      fieldBinding(draft_, &Draft::framesPerSecond),
      [this](const std::int64_t& value) { return value <= capabilities_.maximumFramesPerSecond; });
  frameRate.id = "frameRate";

  section.items = {resolution,
                   Divider{},
                   frameRate,
                   Divider{},
                   Toggle{"automaticBitrate", ZYLCopy::text("Automatic bitrate", "Bitrate otomatis"),
                          ZYLCopy::text("Follows the session profile", "Mengikuti profil sesi"), true,
                          fieldBinding(draft_, &Draft::automaticBitrate)}};
  // Switching automatic bitrate off adds two items at the end, which changes the structure of the
  // section, so its card makes the rows again instead of updating them.
  if (!draft.automaticBitrate) {
    section.items.emplace_back(Divider{"bitrateDivider"});
    // The label shows the stored value cut to a whole number, not limited to the slider's range:
    // 12.7 reads "12 Mbps" and 150 reads "150 Mbps".
    section.items.emplace_back(Slider{"maximumBitrate", ZYLCopy::text("Maximum bitrate", "Batas bitrate"),
                                      draft.bitrateFeedback(), wholeMegabits(draft.bitrateMbps), {3, 100}, 1,
                                      fieldBinding(draft_, &Draft::bitrateMbps)});
  }
  return section;
}

Section ZYLVideoSettings::formatSection() {
  const Draft draft = draft_.get();
  const auto& capabilities = capabilities_;
  Section section{"format", "Format", {}};

  // Without HDR a stored choice can still be turned off, never on.
  Toggle hdr{"hdr", "HDR",
             capabilities.supportsHDR ? std::nullopt
                                      : std::optional(ZYLCopy::unavailableReason(capabilities.unavailableReason)),
             capabilities.supportsHDR || draft.hdr, fieldBinding(draft_, &Draft::hdr)};

  const auto codecs = ZYLVideoCodec::allCases();
  auto codec = Picker::of<ZYLVideoCodec>(
      ZYLCopy::text("Video codec", "Codec video"),
      capabilities.supportsHEVC && capabilities.supportsAV1
          ? std::nullopt
          : std::optional(ZYLCopy::text("Unavailable codecs remain disabled for this device",
                                        "Codec yang tidak tersedia tetap dinonaktifkan untuk perangkat ini")),
      {codecs.begin(), codecs.end()}, [](const ZYLVideoCodec& value) { return std::string(value.rawValue()); },
      fieldBinding(draft_, &Draft::codec), [&capabilities](const ZYLVideoCodec& value) {
        // Only HEVC and AV1 depend on the device; automatic and H.264 can be chosen on each one.
        // The note under the title appears as soon as one of the two is missing.
        switch (value.value()) {
          case ZYLVideoCodec::hevc: return capabilities.supportsHEVC;
          case ZYLVideoCodec::av1: return capabilities.supportsAV1;
          case ZYLVideoCodec::automatic:
          case ZYLVideoCodec::h264: break;
        }
        return true;
      });
  codec.id = "codec";

  // Turning the unlock off brings an unlocked rate back to 60, so the
  // frame-rate picker still shows what the draft holds.
  ZYLBinding<bool> unlockBinding{[draft = draft_] { return draft.get().unlockFrameRate; },
                                 [draft = draft_](bool on) {
                                   // Both fields change in one copy that is set once, so no reader
                                   // of the draft meets a locked state with an unlocked rate.
                                   // Turning the unlock off at 120 stores 60, at 30 it keeps 30,
                                   // and turning it on leaves the rate alone.
                                   Draft next = draft.get();
                                   next.unlockFrameRate = on;
                                   if (!on && next.framesPerSecond != 30 && next.framesPerSecond != 60) {
                                     next.framesPerSecond = 60;
                                   }
                                   draft.set(std::move(next));
                                 }};
  Toggle unlock{"unlockFrameRate", ZYLCopy::text("Unlock frame rate", "Buka batas frame rate"), std::nullopt, true,
                std::move(unlockBinding)};

  // No availability test is passed here, so the choice of pacing does not depend on the device's
  // capabilities.
  const auto pacings = ZYLFramePacing::allCases();
  auto pacing = Picker::of<ZYLFramePacing>(
      "Frame pacing", std::nullopt, {pacings.begin(), pacings.end()},
      [](const ZYLFramePacing& value) { return ZYLCopy::framePacing(value); },
      fieldBinding(draft_, &Draft::framePacing));
  pacing.id = "framePacing";

  section.items = {hdr, Divider{}, codec, Divider{}, unlock, Divider{}, pacing};
  return section;
}

}  // namespace zyl::ui
