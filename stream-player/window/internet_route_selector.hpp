#pragma once
// The switch between the local network and the internet over the computer
// list's corner, 190 × 32: "Local" and "Internet" route-choice buttons, the
// current one primary. It only reports the choice: each button calls
// `select` with its value, also when it is already the current one; the
// owner shows the choice made with setInternet. Main thread.
#include <QWidget>

#include <functional>

class QPushButton;

namespace zyl::player {

class InternetRouteSelector : public QWidget {
  Q_OBJECT

 public:
  InternetRouteSelector(bool internet, std::function<void(bool)> select, QWidget* parent = nullptr);
  // Draws `internet` (or the local network) as the current choice.
  void setInternet(bool internet);

  QPushButton* const local;
  QPushButton* const internet;
};

}  // namespace zyl::player
