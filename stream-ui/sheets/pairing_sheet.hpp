#pragma once
// The sheet in which the user types the four-character code that the
// target device shows: who is being paired, four boxes fed by an invisible
// field, an optional error line, then Cancel and Connect. The sheet calls
// nothing but its completion (the code on Connect, none on Cancel) and
// never closes itself; its presenter puts it in a window-modal dialog and
// hands it new values with apply(), which keeps what was typed and the
// focus. A new sheet starts empty. The code is never logged. Main thread
// only.
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "stream-ui/presentation/device_presentation.hpp"
#include "stream-ui/sheets/rules/pairing_code.hpp"

class QLabel;
class QLineEdit;

namespace zyl::ui {

class ZYLSheetButton;

// The four boxes over the field; they let every click through.
class ZYLPairingCodeBoxes : public QWidget {
 public:
  explicit ZYLPairingCodeBoxes(QWidget* parent = nullptr);
  void setLook(const ZYLPairingSheetLook& look);
  const ZYLPairingSheetLook& look() const { return look_; }
  // Where each box lies at the current size.
  std::array<QRectF, kPairingCodeLength> boxRects() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ZYLPairingSheetLook look_;
};

class ZYLPairingSheet : public QWidget {
 public:
  using Completion = std::function<void(const std::optional<std::string>&)>;

  ZYLPairingSheet(ZYLDevicePresentation device, std::optional<std::string> errorMessage, bool busy,
                  Completion completion, QWidget* parent = nullptr);

  // The presenter's new error and busy state; the code and focus stay.
  void apply(std::optional<std::string> errorMessage, bool busy);

  const std::string& code() const { return code_; }
  bool focused() const { return focused_; }
  bool busy() const { return busy_; }
  ZYLPairingSheetLook look() const;

  QWidget* column() const { return column_; }
  QLabel* titleLabel() const { return title_; }
  QLabel* instructionLabel() const { return instruction_; }
  QWidget* codeArea() const { return area_; }
  QLineEdit* field() const { return field_; }
  ZYLPairingCodeBoxes* boxes() const { return boxes_; }
  QLabel* errorLabel() const { return error_; }
  ZYLSheetButton* cancelButton() const { return cancel_; }
  ZYLSheetButton* connectButton() const { return connect_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void edited(const QString& text);
  void focusField();
  void refresh();
  void applyFonts();
  void finish(std::optional<std::string> code);

  ZYLDevicePresentation device_;
  std::optional<std::string> errorMessage_;
  bool busy_;
  Completion completion_;
  std::string code_;
  bool focused_ = false;

  QWidget* column_;
  QLabel* title_;
  QLabel* instruction_;
  QWidget* area_;
  QLineEdit* field_;
  ZYLPairingCodeBoxes* boxes_;
  QLabel* error_;
  ZYLSheetButton* cancel_;
  ZYLSheetButton* connect_;
};

}  // namespace zyl::ui
