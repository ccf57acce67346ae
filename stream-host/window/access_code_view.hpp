#pragma once
// The entry field of a receiver's four-character access code: four
// one-character cells that take only the code's alphabet, upper-case what
// is typed, move the focus on by themselves, spread a pasted code over the
// cells and step back on Backspace; or, when the receiver needs no code, a
// short notice instead of the cells. Main thread only.
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

#include "stream-host/window/rules/access_code_entry.hpp"

class QLabel;
class QLineEdit;

namespace zyl::host {

class AccessCodeDigitField;

class ZYLAccessCodeView : public QWidget {
 public:
  // The target the view was given (null once it has gone) and the view.
  using Action = std::function<void(QObject* target, ZYLAccessCodeView& sender)>;

  explicit ZYLAccessCodeView(QWidget* parent = nullptr);
  ~ZYLAccessCodeView() override;

  // Told on every change the user makes: onChange with the code, then
  // action with the target. Return in a cell calls onSubmit.
  std::function<void(const QString& code)> onChange;
  std::function<void()> onSubmit;
  QPointer<QObject> target;
  Action action;

  // The cells' texts joined, an empty cell closing up.
  QString stringValue() const;
  // Normalises the text into the cells from the left; tells nobody.
  void setStringValue(const QString& text);

  // QWidget::setEnabled enables the cells with the view; the cells and the
  // notice are drawn at opacity 1.0 enabled and 0.55 disabled.

  // False shows the notice instead of the cells; absent or true the cells.
  void setRequiresCode(std::optional<bool> requiresCode);
  std::optional<bool> requiresCode() const { return requiresCode_; }
  void focusFirst();
  // An input method is composing in some cell.
  bool isComposing() const;
  // Every text in the interface language.
  void localize();
  // A note on the code that the cells cannot show (empty: none); it leads
  // the view's tool tip while set.
  void setNote(const QString& note);
  const QString& note() const { return note_; }

  QSize sizeHint() const override { return {212, 44}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

  const std::array<QLineEdit*, kAccessCodeLength>& digitFields() const { return digitFields_; }
  QWidget* fieldsStack() const { return fieldsStack_; }
  QLabel* policyLabel() const { return policyLabel_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  AccessCodeDigitField& cell(std::size_t index) const;
  void cellEdited(std::size_t index);
  void stepBack(std::size_t index);
  void showCells();
  void focusCell(std::size_t index);
  void showEnabled();
  void notifyChange();

  std::array<QLineEdit*, kAccessCodeLength> digitFields_{};
  QWidget* fieldsStack_ = nullptr;
  QLabel* policyLabel_ = nullptr;
  std::optional<bool> requiresCode_;
  QString note_;
  AccessCodeEntry entry_;
};

}  // namespace zyl::host
