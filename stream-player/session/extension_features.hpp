#pragma once
// A session's extension features as the session manager holds them: its
// DesktopExtensions, which the views reach through featuresChanged.
#include <memory>
#include <utility>

#include "stream-player/extensions/desktop_extensions.hpp"
#include "stream-player/session/desktop_sessions.hpp"

namespace zyl::player {

class ExtensionFeatures final : public SessionFeatures {
 public:
  explicit ExtensionFeatures(std::shared_ptr<DesktopExtensions> extensions) : extensions(std::move(extensions)) {}
  void close() override { extensions->close(); }
  void markFrame(platform::Nanoseconds at) override { extensions->markFrame(at); }
  void setPaused(bool paused) override { extensions->setPaused(paused); }

  const std::shared_ptr<DesktopExtensions> extensions;
};

}  // namespace zyl::player
