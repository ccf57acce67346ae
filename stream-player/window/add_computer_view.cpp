#include "stream-player/window/add_computer_view.hpp"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/window/page_heading.hpp"
#include "stream-player/window/player_button_style.hpp"
#include "stream-player/window/player_style.hpp"
#include "stream-player/window/player_surfaces.hpp"
#include "stream-player/window/token_palette.hpp"
#include "stream-player/workspace/player_workspace.hpp"

namespace zyl::player {
namespace {

QString lookedUp(const char* text) { return QString::fromStdString(host::ZYLHostRoleText::localizedCopy(text)); }

}  // namespace

AddComputerView::AddComputerView(std::shared_ptr<PlayerWorkspace> workspace, std::optional<PlayerComputer> existing,
                                 std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent),
      name(new QLineEdit(this)),
      address(new QLineEdit(this)),
      addressNote(new QLabel(lookedUp("Alamat target tetap terikat pada komputer ini. Tambahkan komputer lain untuk "
                                      "alamat baru."),
                             this)),
      platform(new QComboBox(this)),
      error(new QLabel(this)),
      reviewNote(
          new QLabel(lookedUp("Pratinjau menambahkan alamat sebagai contoh offline. Tidak ada koneksi jaringan."), this)),
      cancel(new QPushButton(lookedUp("Batal"), this)),
      save(new QPushButton(lookedUp("Simpan"), this)),
      workspace_(workspace),
      dismiss_(std::move(dismiss)),
      form_(std::move(existing)) {
  playerPage(*this);
  setFixedWidth(512);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(24, 24, 24, 24);
  stack->setSpacing(20);
  stack->addWidget(new PageHeading(form_.editing() ? "Edit komputer" : "Tambah komputer",
                                   "Alamat tidak membuktikan identitas Host.", this));
  name->setPlaceholderText(lookedUp("Nama komputer"));
  name->setText(QString::fromStdString(form_.name));
  stack->addWidget(name);
  address->setPlaceholderText(lookedUp("Alamat IP atau hostname"));
  address->setText(QString::fromStdString(form_.address));
  address->setEnabled(!form_.editing());
  stack->addWidget(address);
  addressNote->setWordWrap(true);
  addressNote->setFont(PlayerStyle::font("Outfit-Regular", 12));
  keepTokenColors(*addressNote, {{QPalette::WindowText, PlayerToken::secondary}});
  addressNote->setVisible(form_.editing());
  stack->addWidget(addressNote);
  auto* platformRow = new QHBoxLayout;
  platformRow->addWidget(new QLabel(lookedUp("Platform"), this));
  for (const std::string& option : form_.platformOptions()) platform->addItem(QString::fromStdString(option));
  platform->setCurrentText(QString::fromStdString(form_.platform));
  platformRow->addWidget(platform, 1);
  stack->addLayout(platformRow);
  error->setWordWrap(true);
  keepTokenColors(*error, {{QPalette::WindowText, PlayerToken::error}});
  stack->addWidget(error);
  reviewNote->setWordWrap(true);
  reviewNote->setFont(PlayerStyle::font("Outfit-Regular", 13));
  keepTokenColors(*reviewNote, {{QPalette::WindowText, PlayerToken::secondary}});
  reviewNote->setVisible(workspace && workspace->isReview);
  stack->addWidget(reviewNote);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  PlayerButtonStyle{false, false}.apply(*cancel);
  PlayerButtonStyle{true, false}.apply(*save);
  // Return belongs to "Simpan" whichever button has the focus.
  cancel->setAutoDefault(false);
  save->setAutoDefault(false);
  buttons->addWidget(cancel);
  buttons->addWidget(save);
  stack->addLayout(buttons);

  connect(name, &QLineEdit::textChanged, this, [this](const QString& text) {
    form_.name = text.toStdString();
    refresh();
  });
  connect(address, &QLineEdit::textChanged, this, [this](const QString& text) {
    form_.setAddress(text.toStdString());
    refresh();
  });
  connect(platform, &QComboBox::currentTextChanged, this,
          [this](const QString& text) { form_.platform = text.toStdString(); });
  connect(cancel, &QPushButton::clicked, this, [this] {
    if (dismiss_) dismiss_();
  });
  connect(save, &QPushButton::clicked, this, [this] { trySave(); });
  refresh();
}

void AddComputerView::refresh() {
  error->setText(QString::fromStdString(form_.error));
  error->setVisible(!form_.error.empty());
  save->setEnabled(form_.canSave());
}

void AddComputerView::trySave() {
  const auto workspace = workspace_.lock();
  if (!workspace) return;
  const bool closes = form_.save(*workspace);
  refresh();
  if (form_.focus == AddComputerForm::Field::name && !closes) name->setFocus();
  if (closes && dismiss_) dismiss_();
}

void AddComputerView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    cancel->click();
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (save->isEnabled()) save->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

void AddComputerView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  name->setFocus();
}

QWidget* AddComputerView::presentSheet(QWidget& over, std::shared_ptr<PlayerWorkspace> workspace,
                                       std::optional<PlayerComputer> existing) {
  auto* sheet = new QDialog(over.window());
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowModality(Qt::WindowModal);
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new AddComputerView(std::move(workspace), std::move(existing), [sheet] { sheet->close(); }, sheet));
  sheet->open();
  return sheet;
}

}  // namespace zyl::player
