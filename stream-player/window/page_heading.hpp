#pragma once
// A page's heading: the title in "Outfit-SemiBold" 23 over the subtitle in
// "Outfit-Regular" 13 and `secondary`, 5 points apart, leading-aligned;
// both texts in the interface language (ZYLHostRole::localizedCopy).
// Main thread.
#include <QWidget>

#include <string_view>

class QLabel;

namespace zyl::player {

class PageHeading : public QWidget {
  Q_OBJECT

 public:
  PageHeading(std::string_view title, std::string_view subtitle, QWidget* parent = nullptr);

  QLabel* const title;
  QLabel* const subtitle;
};

}  // namespace zyl::player
