#pragma once
// The screen source over an X display ($DISPLAY): displays are RandR
// monitors (id = the monitor's output, main = the primary one), windows the
// window manager's client list with their EWMH titles, process ids and
// WM_CLASS (instance as identifier, class as name). A stream grabs its
// pictures through MIT-SHM at the configured interval: a display (or a
// part of it) from the root window, a window from its XComposite pixmap, an
// application as its mapped windows painted bottom-up over black on the
// display; the pointer comes from XFixes. Audio comes from the audio
// system: the default output's monitor and the chosen microphone.
#include <memory>

#include "platform/audio/audio_system.hpp"
#include "platform/capture/screen_source.hpp"

namespace zyl::platform {

inline constexpr const char* kX11ScreenSourceDomain = "ZYLX11Capture";

std::shared_ptr<ScreenSource> makeX11ScreenSource(std::shared_ptr<AudioSystem> audio = systemAudio());

}  // namespace zyl::platform
