#pragma once
// A settings row: the title (the page's default font) and, when given, the
// detail in "Outfit-Regular" 13 and `secondary` on the leading side, taking
// the remaining width; the control in a frame 220 points wide on the
// trailing side; both centred vertically, 24 points apart, 8 points of
// room above and below. Texts in the interface language. The row takes
// `content` as its child. Main thread.
#include <QWidget>

#include <string_view>

class QLabel;

namespace zyl::player {

class FieldRow : public QWidget {
  Q_OBJECT

 public:
  FieldRow(std::string_view title, std::string_view detail, QWidget* content, QWidget* parent = nullptr);

  static constexpr int kContentWidth = 220;

  QLabel* const title;
  QLabel* const detail;  // null for an empty detail
  QWidget* const frame;  // holds the content
};

}  // namespace zyl::player
