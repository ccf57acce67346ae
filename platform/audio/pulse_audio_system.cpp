/*
 * Answers AudioSystem calls by asking a PulseAudio server and copying its replies into plain
 * records. A query method builds a pulse::Query on its stack, passes a request whose C callback
 * fills a local variable through userdata, and uses that variable only after run() has returned
 * true. Nothing is cached between calls, so a sink index kept by the caller is looked up afresh
 * and may have vanished. Captures skip the query and go straight to the open functions of
 * pulse_capture.hpp.
 */
#include "platform/audio/pulse_audio_system.hpp"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cctype>

#include "platform/audio/impl/pulse_capture.hpp"
#include "platform/audio/impl/pulse_query.hpp"

namespace zyl::platform {
namespace {

// Only `text` is folded, so `word` must already be lower case: "HDMI-stereo" matches "hdmi" but
// would not match "HDMI".
bool containsNoCase(std::string_view text, std::string_view word) {
  // The unsigned char parameter matters: std::tolower is undefined for most negative values, which
  // a plain char can hold.
  const auto lower = [](unsigned char c) { return static_cast<char>(std::tolower(c)); };
  std::string folded(text);
  std::transform(folded.begin(), folded.end(), folded.begin(), lower);
  return folded.find(word) != std::string::npos;
}

std::string property(const pa_proplist* properties, const char* key) {
  // pa_proplist_gets gives null for a missing key, and a std::string must not be built from null.
  const char* value = properties ? pa_proplist_gets(properties, key) : nullptr;
  return value ? value : "";
}

struct Sink {
  AudioDeviceRecord record;
  bool muted = false;
};

// libpulse keeps `info` valid only for the length of the callback, so the strings are copied here.
AudioDeviceRecord recordOf(const pa_sink_info& info) {
  AudioDeviceRecord record;
  record.id = info.index;
  if (info.name) record.uid = info.name;
  if (info.description) record.name = info.description;
  record.outputChannels = info.channel_map.channels;
  record.nominalSampleRate = info.sample_spec.rate;
  PulseSinkFacts facts;
  facts.bus = property(info.proplist, PA_PROP_DEVICE_BUS);
  facts.api = property(info.proplist, PA_PROP_DEVICE_API);
  facts.driver = info.driver ? info.driver : "";
  facts.activePort = info.active_port && info.active_port->name ? info.active_port->name : "";
  facts.profile = property(info.proplist, PA_PROP_DEVICE_PROFILE_NAME);
  record.transport = pulseSinkTransport(facts);
  return record;
}

// libpulse calls this for each sink and once more with a non-zero eol, which ends the list or
// reports an error; that last call must add nothing.
void collectSink(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
  if (eol != 0 || !info) return;
  static_cast<std::vector<Sink>*>(userdata)->push_back({recordOf(*info), info->mute != 0});
}

std::optional<std::vector<Sink>> readSinks(pulse::Query& query) {
  std::vector<Sink> sinks;
  if (!query.run([&](pa_context* context) { return pa_context_get_sink_info_list(context, &collectSink, &sinks); }))
    return std::nullopt;
  return sinks;
}

std::optional<Sink> readSink(pulse::Query& query, std::uint32_t index) {
  std::vector<Sink> sinks;
  // An unknown index leaves `sinks` empty, so the emptiness test guards front() even when the
  // request itself completed.
  if (!query.run([&](pa_context* context) {
        return pa_context_get_sink_info_by_index(context, index, &collectSink, &sinks);
      }) || sinks.empty())
    return std::nullopt;
  return sinks.front();
}

std::optional<std::string> readDefaultSinkName(pulse::Query& query) {
  std::optional<std::string> name;
  const auto collect = [](pa_context*, const pa_server_info* info, void* userdata) {
    if (info && info->default_sink_name)
      *static_cast<std::optional<std::string>*>(userdata) = std::string(info->default_sink_name);
  };
  if (!query.run([&](pa_context* context) { return pa_context_get_server_info(context, collect, &name); }))
    return std::nullopt;
  return name;
}

// A monitor source records a sink's output, not a person.
void collectMicrophone(pa_context*, const pa_source_info* info, int eol, void* userdata) {
  if (eol != 0 || !info || !info->name || info->monitor_of_sink != PA_INVALID_INDEX) return;
  static_cast<std::vector<MicrophoneDevice>*>(userdata)->push_back(
      {info->name, info->description ? info->description : info->name});
}

class PulseAudioSystem final : public AudioSystem {
 public:
  // A failed query gives an empty list, the same answer as a server without microphones.
  std::vector<MicrophoneDevice> microphones() override {
    pulse::Query query;
    std::vector<MicrophoneDevice> sources;
    if (!query.run([&](pa_context* context) {
          return pa_context_get_source_info_list(context, &collectMicrophone, &sources);
        }))
      return {};
    return sources;
  }

  std::optional<std::vector<AudioDeviceRecord>> outputDevices() override {
    pulse::Query query;
    const auto sinks = readSinks(query);
    if (!sinks) return std::nullopt;
    std::vector<AudioDeviceRecord> records;
    for (const auto& sink : *sinks) records.push_back(sink.record);
    return records;
  }

  std::optional<std::uint32_t> defaultOutputDevice() override {
    pulse::Query query;
    const auto name = readDefaultSinkName(query);
    if (!name) return std::nullopt;
    // The server names its default sink but gives no index, so a second request on the same
    // connection maps the name to one; a sink removed in between yields nothing.
    const auto sinks = readSinks(query);
    if (!sinks) return std::nullopt;
    for (const auto& sink : *sinks) {
      if (sink.record.uid == *name) return sink.record.id;
    }
    return std::nullopt;
  }

  // A sink's mute is the server's own switch: every sink has one.
  bool outputMuteSettable(std::uint32_t device) override {
    pulse::Query query;
    return readSink(query, device).has_value();
  }

  std::optional<std::uint32_t> outputMute(std::uint32_t device) override {
    pulse::Query query;
    const auto sink = readSink(query, device);
    if (!sink) return std::nullopt;
    return sink->muted ? 1u : 0u;
  }

  bool setOutputMute(std::uint32_t device, std::uint32_t muted) override {
    pulse::Query query;
    bool succeeded = false;
    const auto done = [](pa_context*, int success, void* userdata) { *static_cast<bool*>(userdata) = success != 0; };
    // run() only tells that the server answered; the callback tells whether it agreed. The order
    // around && matters, since `succeeded` is set while run() iterates the loop.
    return query.run([&](pa_context* context) {
             return pa_context_set_sink_mute_by_index(context, device, muted != 0 ? 1 : 0, done, &succeeded);
           }) &&
           succeeded;
  }

  std::unique_ptr<AudioCapture> openOutputCapture(std::string_view deviceUID) override {
    return pulse::openMonitorCapture(std::string(deviceUID));
  }

  std::unique_ptr<AudioCapture> openMicrophoneCapture(const std::optional<std::string>& microphoneID,
                                                      int channels) override {
    return pulse::openSourceCapture(microphoneID, channels);
  }
};

}  // namespace

// The first match wins, so order decides: bus "pci", api "alsa" and port "hdmi-output-0" give
// hdmi, though the last rule would call the same card builtIn. Drivers are searched by substring
// because a name such as "module-null-sink.c" carries a suffix; bus and api must match exactly.
AudioTransport pulseSinkTransport(const PulseSinkFacts& facts) {
  if (facts.bus == "usb") return AudioTransport::usb;
  if (facts.bus == "bluetooth" || facts.api == "bluez") return AudioTransport::bluetooth;
  if (containsNoCase(facts.activePort, "hdmi") || containsNoCase(facts.profile, "hdmi")) return AudioTransport::hdmi;
  if (containsNoCase(facts.driver, "module-null-sink")) return AudioTransport::virtualDevice;
  if (containsNoCase(facts.driver, "module-combine-sink")) return AudioTransport::aggregate;
  if (containsNoCase(facts.driver, "module-raop-sink")) return AudioTransport::airPlay;
  if (facts.api == "alsa" && (facts.bus == "pci" || facts.bus == "platform")) return AudioTransport::builtIn;
  return AudioTransport::other;
}

std::shared_ptr<AudioSystem> makePulseAudioSystem() { return std::make_shared<PulseAudioSystem>(); }

}  // namespace zyl::platform
