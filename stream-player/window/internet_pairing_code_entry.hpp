#pragma once
// The pairing code entry: twelve one-character cells in three groups of
// four, over PairingCodeCells. Typing, pasting and backspace follow the
// cells' rules; a click selects a cell's character so the next one
// replaces it; while an input method composes nothing is filtered. The
// first cell takes the focus when the entry shows. Main thread.
#include <QWidget>

#include <array>
#include <functional>
#include <string>

#include "stream-player/internet/internet_pairing_code.hpp"

class QLineEdit;

namespace zyl::player {

class InternetPairingCodeEntry : public QWidget {
 public:
  static constexpr int kCellSize = 40;
  static constexpr int kSpacing = 6;
  static constexpr int kGroupSpacing = 14;

  // `label` names the cells for accessibility ("<label> n/12"); without
  // one, the internet text "pair_code" in the user's language.
  explicit InternetPairingCodeEntry(QWidget* parent = nullptr);
  explicit InternetPairingCodeEntry(const std::string& label, QWidget* parent = nullptr);

  // Called with the code after every change.
  void onChange(std::function<void(const std::string&)> changed);
  QLineEdit* cell(int tag) const { return fields_.at(static_cast<std::size_t>(tag)); }
  std::string code() const { return cells_.code(); }

  // Handlers of the cells' own events.
  void edited(int tag, const QString& text, bool composing);
  bool backspace(int tag, bool composing);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showCells();
  void select(int tag);

  PairingCodeCells cells_;
  std::array<QLineEdit*, InternetPairingCode::kLength> fields_{};
};

}  // namespace zyl::player
