#pragma once
// The root of both shell windows. The main window: the manager header,
// then by the workspace's role the host's main view in a HostViewport,
// 508 high, with the route selector's place over its top trailing corner
// and the manager footer below, or the player's computer list in its quit
// guard. The settings window: by section the host's settings view, the
// player's settings (embedded, in its quit guard) or the general page,
// then the 72-high shared footer.
// Rebuilt when what it shows changes. Main thread.
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "platform/published.hpp"

class QVBoxLayout;

namespace zyl::player {

class DesktopManagerHeader;
class UnifiedWorkspace;

class UnifiedRoot : public QWidget {
  Q_OBJECT

 public:
  UnifiedRoot(std::shared_ptr<UnifiedWorkspace> app, bool settings, QWidget* parent = nullptr);

  const bool settings;
  // Main window only.
  DesktopManagerHeader* const header;
  // Settings window only.
  QWidget* const footer;
  QWidget* content() const { return content_; }
  // The internet access overlay over the main window, while the workspace
  // asks for it and has a host internet client; null otherwise.
  QWidget* overlay() const { return overlay_; }

  // Shows what the workspace asks for now; the content is made again only
  // when that changed.
  void rebuild();

 private:
  QWidget* makeContent();
  std::string wanted() const;
  void showOverlay(UnifiedWorkspace& app);

  std::weak_ptr<UnifiedWorkspace> app_;
  QVBoxLayout* layout_ = nullptr;
  QWidget* content_ = nullptr;
  QPointer<QWidget> overlay_;
  std::optional<std::string> shown_;
  platform::Published<std::uint64_t>::Subscription changes_;
};

}  // namespace zyl::player
