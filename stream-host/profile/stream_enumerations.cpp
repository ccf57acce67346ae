#include "stream-host/profile/stream_enumerations.hpp"

#include <algorithm>

#include "stream-host/catalog/host_localization.hpp"

namespace zyl::host {

std::string title(StreamSourceMode value) {
  switch (value) {
    case StreamSourceMode::display: return Tr("mac_source_display");
    case StreamSourceMode::application: return Tr("mac_source_application");
    case StreamSourceMode::window: return Tr("mac_source_window");
    case StreamSourceMode::region: return Tr("mac_source_region");
    case StreamSourceMode::presenter: return Tr("mac_source_presenter");
    case StreamSourceMode::media: return Tr("mac_source_media");
  }
  return {};
}

std::string title(StreamEncoderMode value) {
  switch (value) {
    case StreamEncoderMode::hardwarePreferred: return Tr("mac_encoder_hardware_preferred");
    case StreamEncoderMode::hardwareOnly: return Tr("mac_encoder_hardware_only");
    case StreamEncoderMode::softwareOnly: return Tr("mac_encoder_software_only");
  }
  return {};
}

std::string title(StreamEncoderTuning value) {
  switch (value) {
    case StreamEncoderTuning::automatic: return Tr("mac_encoder_tuning_automatic");
    case StreamEncoderTuning::lowestLatency: return Tr("mac_encoder_tuning_lowest_latency");
    case StreamEncoderTuning::balanced: return Tr("mac_encoder_tuning_balanced");
    case StreamEncoderTuning::quality: return Tr("mac_encoder_tuning_quality");
  }
  return {};
}

std::string title(StreamColorRange value) {
  switch (value) {
    case StreamColorRange::limited: return Tr("mac_color_range_limited");
    case StreamColorRange::full: return Tr("mac_color_range_full");
  }
  return {};
}

std::string title(StreamAudioMode value) {
  switch (value) {
    case StreamAudioMode::system: return Tr("mac_audio_system");
    case StreamAudioMode::microphone: return Tr("mac_microphone");
    case StreamAudioMode::mixed: return Tr("mac_audio_mixed");
  }
  return {};
}

int channelCount(StreamAudioLayout layout, std::int64_t maximum) {
  const int most = maximum >= 8 ? 8 : maximum >= 6 ? 6 : 2;
  switch (layout) {
    case StreamAudioLayout::automatic: return most;
    case StreamAudioLayout::stereo: return 2;
    case StreamAudioLayout::surround51: return std::min(most, 6);
    case StreamAudioLayout::surround71: return std::min(most, 8);
  }
  return 2;
}

void throwUnknownCase(const platform::Json& json) {
  throw platform::JsonError("not a case of the enumeration: " + json.dump());
}

}  // namespace zyl::host
