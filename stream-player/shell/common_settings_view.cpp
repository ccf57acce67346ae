/*
 * Lays out one scrollable page of cards and keeps its controls in step with the workspace. Data
 * runs in a loop: a user's edit goes through a connected signal to a workspace setter, and the
 * workspace's change notice runs `refresh()`, which copies the current values back into the
 * controls. `refresh()` also decides when `build()` must run, so a new page is filled in the same
 * pass. The control pointers belong to the page built last and are replaced together by the next
 * build. The workspace is held weakly, so the view doesn't keep it alive.
 */
#include "stream-player/shell/common_settings_view.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <array>
#include <utility>

#include "platform/permissions.hpp"
#include "stream-host/catalog/host_role_text.hpp"
#include "stream-host/window/host_role.hpp"
#include "stream-player/shell/desktop_updates_card.hpp"
#include "stream-player/shell/rules/settings_draft.hpp"
#include "stream-player/shell/unified_workspace.hpp"
#include "stream-player/window/field_row.hpp"
#include "stream-player/window/player_button_style.hpp"
#include "stream-player/window/player_style.hpp"
#include "stream-player/window/player_surfaces.hpp"
#include "stream-player/window/token_palette.hpp"
#include "stream-player/window/token_surface.hpp"

namespace zyl::player {
namespace {

// Looks up the interface text for its Indonesian wording. The result is a plain string, so a label
// made from it keeps its language until the page is built again.
QString copy(std::string_view text) { return QString::fromStdString(host::ZYLHostRole::localizedCopy(text)); }
// Passes the size along because a string_view need not end in a null character.
QString asWritten(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Each pair is the title shown, which `picker` localizes, and the value kept as item data, which
// goes to the workspace unchanged.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kAppearances{
    {{"Mengikuti sistem", "system"}, {"Terang", "light"}, {"Gelap", "dark"}}};
// The same first title stands for "auto" here but for "system" in the appearances, so the two
// lists' values can't be swapped.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kLanguages{
    {{"Mengikuti sistem", "auto"}, {"Bahasa Indonesia", "id"}, {"English", "en"}}};
// Compared with the workspace's status before that is localized, so it must match the status text
// exactly.
constexpr std::string_view kNeedsApproval = "Perlu persetujuan";

// A card of the page: 20 of room, `card` filled, a `border` outline
// rounded by 10.
QVBoxLayout* card(const char* name, int spacing, QWidget*& widget, QWidget* parent) {
  // The widget goes back through the reference because callers need both: the layout to add rows
  // to, and the widget as parent of those rows.
  widget = new QWidget(parent);
  widget->setObjectName(name);
  auto* column = new QVBoxLayout(widget);
  column->setSpacing(spacing);
  column->setAlignment(Qt::AlignTop);
  playerCard(*widget);
  return column;
}

QLabel* text(const QString& value, const char* face, int size, QWidget* parent, bool secondary = false) {
  auto* label = new QLabel(value, parent);
  label->setFont(PlayerStyle::font(face, size));
  label->setWordWrap(true);
  if (secondary) keepTokenColors(*label, {{QPalette::WindowText, PlayerToken::secondary}});
  return label;
}

QPushButton* compactButton(std::string_view title, QWidget* parent) {
  auto* button = new QPushButton(copy(title), parent);
  PlayerButtonStyle{false, true}.apply(*button);
  return button;
}

template <std::size_t N>
QComboBox* picker(const std::array<std::pair<std::string_view, std::string_view>, N>& choices, QWidget* parent) {
  auto* box = new QComboBox(parent);
  // The value is stored as a QString, the type `select` searches for.
  for (const auto& [title, value] : choices) box->addItem(copy(title), asWritten(value));
  return box;
}

// Shows the choice whose item data is `value`: "dark" among the appearances gives index 2. An
// unknown value gives -1, which leaves the box with nothing selected.
void select(QComboBox& box, const std::string& value) {
  const QSignalBlocker quiet(&box);
  box.setCurrentIndex(box.findData(QString::fromStdString(value)));
}

}  // namespace

// `app` must not be null, since it is dereferenced for the subscription. The first `refresh()`
// builds the page before any change can arrive.
CommonSettingsView::CommonSettingsView(std::shared_ptr<UnifiedWorkspace> app, QWidget* parent)
    : QWidget(parent), scroll(new QScrollArea(this)), app_(app) {
  setObjectName("generalSettings");
  playerPage(*this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // Lets the page take the viewport's width, so its word-wrapped labels fold to fit the window.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  outer->addWidget(scroll);
  refresh();
  // Becomes null once the view is destroyed, so a notice that still arrives then does nothing.
  const QPointer<CommonSettingsView> self(this);
  changes_ = app->observeChanges([self] {
    if (self) self->refresh();
  });
}

// Hands back an empty label in `status`; the caller keeps it and sets its text.
QWidget* CommonSettingsView::permissionRow(std::string_view title, std::string_view detail, QLabel*& status,
                                           QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  auto* line = new QHBoxLayout;
  line->setSpacing(16);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  texts->addWidget(text(copy(title), "Outfit-Regular", 16, row));
  texts->addWidget(text(copy(detail), "Outfit-Regular", 13, row, true));
  line->addLayout(texts, 1);
  status = new QLabel(row);
  line->addWidget(status, 0, Qt::AlignTop);
  column->addLayout(line);
  auto* divider = new QFrame(row);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  // A plain line is drawn in the WindowText color, so the border token goes to that role.
  keepTokenColors(*divider, {{QPalette::WindowText, PlayerToken::border}});
  column->addWidget(divider);
  return row;
}

// Needs a living workspace, which `refresh()` checks first. It leaves the pickers, the checkbox
// and the changing statuses without their current values, so `refresh()` must go on to set them.
void CommonSettingsView::build() {
  const auto app = app_.lock();
  // Has no parent yet; the scroll area takes ownership at the end of the build.
  auto* page = new QWidget;
  page->setObjectName("generalPage");
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  column->setAlignment(Qt::AlignTop);
  heading_ = text(copy("Umum"), "Outfit-SemiBold", 23, page);
  column->addWidget(heading_);

  QWidget* look = nullptr;
  auto* lookRows = card("appearanceCard", 8, look, page);
  lookRows->addWidget(text(copy("Tampilan & bahasa"), "Outfit-SemiBold", 19, look));
  appearance_ = picker(kAppearances, look);
  lookRows->addWidget(new FieldRow("Tampilan", "Berlaku untuk Host dan Player.", appearance_, look));
  language_ = picker(kLanguages, look);
  lookRows->addWidget(new FieldRow("Bahasa aplikasi", "", language_, look));
  column->addWidget(look);

  QWidget* behaviour = nullptr;
  auto* behaviourRows = card("behaviourCard", 8, behaviour, page);
  behaviourRows->addWidget(text(copy("Perilaku aplikasi"), "Outfit-SemiBold", 19, behaviour));
  startup_ = new QCheckBox(behaviour);
  // The checkbox carries no text of its own, so a screen reader needs the title given here.
  startup_->setAccessibleName(copy("Mulai saat login"));
  behaviourRows->addWidget(new FieldRow("Mulai saat login", "", startup_, behaviour));
  startupStatus_ = text({}, "Outfit-Regular", 13, behaviour);
  startupStatus_->setObjectName("startupStatus");
  behaviourRows->addWidget(startupStatus_);
  // Linux asks no one to approve an autostart entry; the button never shows
  // there, and opens nothing.
  approval_ = compactButton("Buka Pengaturan Sistem…", behaviour);
  behaviourRows->addWidget(approval_, 0, Qt::AlignLeft);
  column->addWidget(behaviour);

  updates_ = new DesktopUpdatesCard(app, app->updater, page);
  column->addWidget(updates_);

  QWidget* permissions = nullptr;
  auto* permissionRows = card("permissionsCard", 16, permissions, page);
  permissionRows->addWidget(text(copy("Izin sesuai role"), "Outfit-SemiBold", 19, permissions));
  permissionRows->addWidget(
      text(copy("Izin diminta saat Anda memakai fitur terkait."), "Outfit-Regular", 13, permissions, true));
  // Kept only as a local because this row's status is set once and never changes with the
  // workspace.
  QLabel* ready = nullptr;
  permissionRows->addWidget(permissionRow("Menonton sebagai Player",
                                          "Tidak memerlukan Screen Recording/Accessibility.", ready, permissions));
  ready->setText(copy("Siap"));
  permissionRows->addWidget(permissionRow("Berbagi layar komputer ini",
                                          "Diperlukan agar layar komputer ini dapat dibagikan.", screenStatus_,
                                          permissions));
  screenStatus_->setObjectName("screenStatus");
  // The host injects input through the display's XTEST.
  permissionRows->addWidget(permissionRow("Kendali input pada komputer ini",
                                          "Izin Linux, remote input, dan virtual controller", inputStatus_,
                                          permissions));
  inputStatus_->setObjectName("inputStatus");
  // No privacy pane to open on Linux: the button opens nothing.
  permissionRows->addWidget(compactButton("Buka Pengaturan Sistem…", permissions), 0, Qt::AlignLeft);
  column->addWidget(permissions);

  // The handlers hold the workspace weakly and do nothing once it is gone.
  const std::weak_ptr<UnifiedWorkspace> weak = app;
  // `activated` fires only for a user's choice, so selections made by `refresh()` don't come back
  // as edits.
  connect(appearance_, &QComboBox::activated, this, [weak, box = appearance_](int) {
    if (const auto alive = weak.lock()) alive->setAppearance(box->currentData().toString().toStdString());
  });
  connect(language_, &QComboBox::activated, this, [weak, box = language_](int) {
    if (const auto alive = weak.lock()) alive->setLanguage(box->currentData().toString().toStdString());
  });
  connect(startup_, &QCheckBox::toggled, this, [weak](bool on) {
    if (const auto alive = weak.lock()) alive->setStartup(on);
  });
  // The scroll area deletes the page it showed before.
  scroll->setWidget(page);
}

// When the workspace is gone, the page stays as it was last shown.
void CommonSettingsView::refresh() {
  const auto app = app_.lock();
  if (!app) return;
  const bool indonesian = host::ZYLHostRoleText::usesIndonesian();
  // An empty optional differs from both true and false, so the first call always builds. After a
  // build in Indonesian, true against true keeps the page, and a switch to English builds it anew.
  if (shownIndonesian_ != indonesian) {
    build();
    shownIndonesian_ = indonesian;
  }
  select(*appearance_, *app->appearance.current());
  select(*language_, *app->language.current());
  {
    // `toggled` also fires for changes made in code; without the blocker, showing the current
    // value would call `setStartup` as if the user had clicked.
    const QSignalBlocker quiet(startup_);
    startup_->setChecked(*app->startup.current());
  }
  const std::string& status = *app->startupStatus.current();
  startupStatus_->setText(copy("Status: ") + copy(status));
  approval_->setVisible(status == kNeedsApproval);
  auto* permissions = app->permissions();
  // Without a permissions object both statuses are worked out as not granted. The system is asked
  // again on each refresh, so a grant made elsewhere shows at the next one.
  screenStatus_->setText(copy(screenPermissionStatus(app->review, permissions && permissions->screenCapturePreflight())));
  inputStatus_->setText(copy(inputPermissionStatus(permissions && permissions->accessibilityTrusted())));
  updates_->refresh();
}

}  // namespace zyl::player
