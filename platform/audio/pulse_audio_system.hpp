#pragma once
// The audio system over a PulseAudio server: output devices are the
// server's sinks (id = sink index, uid = sink name, name = its description,
// default = the server's default sink), mute is the sink's mute, an output
// capture records the sink's monitor source, a microphone capture records a
// source. Each query opens its own short connection; each capture owns one
// connection with its own thread. Without a server every query answers
// "cannot be read" and every capture fails at its first step.
#include <memory>
#include <string>

#include "platform/audio/audio_system.hpp"

namespace zyl::platform {

std::shared_ptr<AudioSystem> makePulseAudioSystem();

// What a sink says about how it is connected, from its properties, driver
// and active port; absent entries are empty.
struct PulseSinkFacts {
  std::string bus;         // "device.bus"
  std::string api;         // "device.api"
  std::string driver;      // the sink's driver module
  std::string activePort;  // the active port's name
  std::string profile;     // "device.profile.name"
};

AudioTransport pulseSinkTransport(const PulseSinkFacts& facts);

}  // namespace zyl::platform
