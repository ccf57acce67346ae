#pragma once
// A computer's platform as a 40-point square rounded by 10: blue
// (36, 124, 255) for exactly "Windows", `accent` otherwise; on it the
// platform's template image ("tv_windows.png", "tv_apple.png",
// "tv_linux.png", found with PlayerStyle::asset) fitted into 24 points, or,
// for any other text, the "monitor" line icon at 28. A missing or
// unreadable image leaves the coloured square alone. Main thread.
#include <optional>
#include <string>
#include <string_view>

#include <QImage>
#include <QWidget>

namespace zyl::player {

class PlatformTile : public QWidget {
  Q_OBJECT

 public:
  explicit PlatformTile(std::string platform, QWidget* parent = nullptr);

  // The image file of a platform that has one, compared exactly.
  static std::optional<std::string_view> imageName(std::string_view platform);
  static QColor fill(std::string_view platform, const QWidget& shown);
  bool showsImage() const { return !image_.isNull(); }
  bool showsMonitor() const { return monitor_ != nullptr; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string platform_;
  QImage image_;
  QWidget* monitor_ = nullptr;
};

// The source-tree folder of the platform images.
inline constexpr std::string_view kPlatformImageFolder = "assets/player-platforms";

}  // namespace zyl::player
