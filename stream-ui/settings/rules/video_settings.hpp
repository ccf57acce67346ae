#pragma once
// The video settings screen as a model: the page of the draft's video side
// (resolution, frame rate, bitrate cap, HDR, codec, frame-rate unlock,
// frame pacing) over this device's capabilities, and the device codec
// report with its Recheck button.
//
// Shared-owned by its view; the report loads hold it weakly, so a load that
// ends after the screen closed writes nothing. The only work off the main
// queue is the inventory wait (up to 90 s, at utility priority), which no
// one joins: a load cancelled or outlived drops its result. Loads are not
// serialised; the last to finish wins. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/main_task.hpp"
#include "stream-core/protocol/device_codec_profile.hpp"
#include "stream-ui/presentation/mobile_capabilities.hpp"
#include "stream-ui/presentation/streaming_settings_draft.hpp"
#include "stream-ui/settings/rules/binding.hpp"
#include "stream-ui/settings/rules/page_model.hpp"

namespace zyl::ui {

class ZYLVideoSettings : public std::enable_shared_from_this<ZYLVideoSettings> {
 public:
  // The first report comes from what the inventory holds now, read at once.
  static std::shared_ptr<ZYLVideoSettings> make(ZYLBinding<ZYLStreamingSettingsDraft> draft,
                                                ZYLMobileCapabilities capabilities,
                                                std::function<void()> recheckCodecs);

  // 1920 x 1080 at 60 fps, 8-bit, 20,000,000 bit/s, low latency, no HDR,
  // no 4:4:4, no frame delay, speed first: the profile the report is for.
  static core::ZYLDeviceCodecProfile referenceProfile();
  // Per result its summary, a line feed and its reason, joined by line
  // feeds; empty for no results.
  static std::string reportText(const std::vector<core::ZYLDeviceCodecResult>& results);

  ZYLSettingsPageModel page();

  // Sets checking, waits for the inventory off the main queue, then shows
  // its results, or "Unsupported · " and the recorded failure (or "No
  // complete native codec report"), and clears checking.
  platform::MainTask<> loadCodecReport();
  // The Recheck button: recheckCodecs() first, then a load of its own.
  void recheck();

  // The owner's newer capabilities; the page is drawn from them next.
  void setCapabilities(ZYLMobileCapabilities capabilities) { capabilities_ = std::move(capabilities); }

  bool checking() const { return checking_; }
  const std::string& codecReport() const { return codecReport_; }
  // Told after checking or the report changed, so the view draws again.
  void setChanged(std::function<void()> changed) { changed_ = std::move(changed); }

 private:
  ZYLVideoSettings(ZYLBinding<ZYLStreamingSettingsDraft> draft, ZYLMobileCapabilities capabilities,
                   std::function<void()> recheckCodecs);
  static platform::MainTask<> load(std::weak_ptr<ZYLVideoSettings> screen);
  void show(bool checking, std::string report);

  settings::Section codecSection();
  settings::Section qualitySection();
  settings::Section formatSection();

  ZYLBinding<ZYLStreamingSettingsDraft> draft_;
  ZYLMobileCapabilities capabilities_;
  std::function<void()> recheckCodecs_;
  std::function<void()> changed_;
  bool checking_ = false;
  std::string codecReport_;
};

}  // namespace zyl::ui
