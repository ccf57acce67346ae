#pragma once
// The review-mode banner: outside review nothing, taking no space; in
// review the "eye" icon (14), the notice text and free space, in
// "Outfit-Regular" 13 and `secondary`, 28 points of room left and right and
// 10 above and below, on `pane`. Main thread.
#include <QWidget>

class QLabel;

namespace zyl::player {

class PlayerWorkspace;

class ReviewNotice : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kText = "Pratinjau UI Linux · Data contoh · Tidak terhubung ke Host";

  explicit ReviewNotice(const PlayerWorkspace& workspace, QWidget* parent = nullptr);
  explicit ReviewNotice(bool review, QWidget* parent = nullptr);

  QSize sizeHint() const override;

  QLabel* const text;  // null outside review
};

}  // namespace zyl::player
