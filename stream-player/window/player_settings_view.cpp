/*
 * Shows the workspace's draft as a settings page and writes edits back to it. A control's change
 * goes through edit() to the workspace's draft; the workspace's change notice then calls
 * refresh(), which pushes the draft back into the controls. The workspace is held weakly, so each
 * handler locks it first and does nothing once it is gone. refresh() must settle the page before
 * running the setters, because they belong to the controls of the shown page.
 */
#include "stream-player/window/player_settings_view.hpp"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/window/page_heading.hpp"
#include "stream-player/window/player_button_style.hpp"
#include "stream-player/window/player_settings_sidebar.hpp"
#include "stream-player/window/player_style.hpp"
#include "stream-player/window/player_surfaces.hpp"
#include "stream-player/window/token_palette.hpp"
#include "stream-player/workspace/player_workspace.hpp"

namespace zyl::player {
namespace {

constexpr int kSidebarWidth = 184;
constexpr std::string_view kSettingsKey = "settings";

// The text is looked up once, at the call. A widget that outlives a language change needs its text
// set again, as refresh() does for the footer buttons.
QString lookedUp(std::string_view text) { return QString::fromStdString(host::ZYLHostRoleText::localizedCopy(text)); }

QFrame* divider(QFrame::Shape shape, QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(shape);
  line->setFrameShadow(QFrame::Plain);
  keepTokenColors(*line, {{QPalette::WindowText, PlayerToken::border}});
  return line;
}

QPushButton* footerButton(std::string_view text, bool primary, QWidget* parent) {
  auto* button = new QPushButton(lookedUp(text), parent);
  PlayerButtonStyle{primary, false}.apply(*button);
  return button;
}

}  // namespace

// The workspace must not be null: its changes are observed below without a check. Members are
// initialised in the order the header declares them, so footer has to stay declared before the
// label and the buttons that take it as parent. When unified, all five footer members are null,
// and each use of them is guarded by that flag.
PlayerSettingsView::PlayerSettingsView(std::shared_ptr<PlayerWorkspace> workspace, bool unified, QWidget* parent,
                                       host::CodecMatrixSource codecSource)
    : QWidget(parent),
      unified(unified),
      sidebar(new PlayerSettingsSidebar(
          [weak = std::weak_ptr<PlayerWorkspace>(workspace)](SettingsCategory category) {
            // The sidebar's callback holds the workspace weakly too, so this view does not prolong
            // its life.
            if (const auto alive = weak.lock()) alive->setSettingsCategory(category);
          },
          this)),
      scroll(new QScrollArea(this)),
      footer(unified ? nullptr : new QWidget(this)),
      savedState(unified ? nullptr : new QLabel(footer)),
      resetButton(unified ? nullptr : footerButton("Reset kategori…", false, footer)),
      closeButton(unified ? nullptr : footerButton("Tutup", false, footer)),
      applyButton(unified ? nullptr : footerButton("Terapkan", true, footer)),
      workspace_(workspace),
      codecSource_(std::move(codecSource)) {
  playerPage(*this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  sidebar->setFixedWidth(kSidebarWidth);
  sidebar->setAutoFillBackground(true);
  keepTokenColors(*sidebar, {{QPalette::Window, PlayerToken::pane}});
  row->addWidget(sidebar);
  row->addWidget(divider(QFrame::VLine, this));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  row->addWidget(scroll, 1);
  outer->addLayout(row, 1);

  if (!unified) {
    outer->addWidget(divider(QFrame::HLine, this));
    footer->setObjectName("settingsFooter");
    footer->setAutoFillBackground(true);
    keepTokenColors(*footer, {{QPalette::Window, PlayerToken::pane}});
    auto* bar = new QHBoxLayout(footer);
    bar->setContentsMargins(28, 14, 28, 14);
    bar->setSpacing(10);
    savedState->setFont(PlayerStyle::font("Outfit-Regular", 13));
    keepTokenColors(*savedState, {{QPalette::WindowText, PlayerToken::secondary}});
    bar->addWidget(savedState);
    bar->addStretch(1);
    bar->addWidget(resetButton);
    bar->addWidget(closeButton);
    bar->addWidget(applyButton);
    outer->addWidget(footer);
    connect(resetButton, &QPushButton::clicked, this, [this] {
      if (const auto alive = workspace_.lock()) alive->resetSettingsCategory();
    });
    // The locked pointer keeps the workspace alive for the whole call, even if closing the window
    // makes others let go of it.
    connect(closeButton, &QPushButton::clicked, this, [this] {
      const auto alive = workspace_.lock();
      const std::string key(kSettingsKey);
      // Through the window's own close check, as its close button.
      if (alive && alive->windows->isOpen(key)) alive->windows->performClose(key);
    });
    connect(applyButton, &QPushButton::clicked, this, [this] {
      if (const auto alive = workspace_.lock()) alive->savePreferences();
    });
  }

  // The first refresh builds the page: shownCategory_ is still empty, and an empty optional
  // differs from every category. It runs before the observers are set up, so they find a finished
  // page.
  refresh();
  changes_ = workspace->observeChanges([this] { refresh(); });
  // The language changes on the GUI thread; the page follows at once.
  languageObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
      std::string(host::kHostLanguageDidChange), [this](const std::string&, const platform::UserInfo&) { refresh(); });
}

// The language callback calls refresh(), which uses the members, so it is dropped before they are
// destroyed. changes_ needs no such step: it is declared after the state refresh() works on and is
// therefore destroyed before it.
PlayerSettingsView::~PlayerSettingsView() { languageObserver_.reset(); }

void PlayerSettingsView::refresh() {
  const auto workspace = workspace_.lock();
  if (!workspace) return;
  const SettingsCategory category = *workspace->settingsCategory.current();
  const bool indonesian = host::ZYLHostRoleText::usesIndonesian();
  // A draft edit leaves both values equal and keeps the page, so the control in use is not
  // destroyed under the user. Staying on one category while the language switches makes the second
  // test true and builds the page again.
  if (shownCategory_ != category || shownIndonesian_ != indonesian) {
    buildPage(category);
    shownCategory_ = category;
    shownIndonesian_ = indonesian;
    if (!unified) {
      resetButton->setText(lookedUp("Reset kategori…"));
      closeButton->setText(lookedUp("Tutup"));
      applyButton->setText(lookedUp("Terapkan"));
    }
  }
  // A copy, so each setter sees the same draft even if setting a control leads to a write to the
  // workspace.
  const PlayerPreferences draft = *workspace->draft.current();
  for (const auto& set : setters_) set(draft);
  refreshIssue();
  refreshFooter();
  sidebar->follow(category);
}

// Applies the change to a copy and hands it over only if the copy now differs. This also stops an
// echo: when refresh() sets a toggle to the true the draft already holds, and the toggle reports
// that as a change, the drafts are equal and nothing is written.
void PlayerSettingsView::edit(const std::function<void(PlayerPreferences&)>& change) {
  const auto workspace = workspace_.lock();
  if (!workspace) return;
  PlayerPreferences draft = *workspace->draft.current();
  change(draft);
  if (draft == *workspace->draft.current()) return;
  workspace->setDraft(std::move(draft));
}

// issue_ stands for the card as well: issueCard_ is used without its own check, so the two must be
// set and cleared together. With no issue the card is hidden and its old text stays in the label
// unseen.
void PlayerSettingsView::refreshIssue() {
  if (!issue_) return;
  const auto workspace = workspace_.lock();
  const auto found = workspace ? workspace->streamingPreferenceIssue() : std::nullopt;
  issueCard_->setVisible(found.has_value());
  if (!found) return;
  issue_->setText(QString::fromStdString(found->text));
  keepTokenColors(*issue_, {{QPalette::WindowText, found->blocking ? PlayerToken::error : PlayerToken::secondary}});
}

// The saved text and the button state come from comparing the draft with the stored preferences.
// Only a blocking issue is passed on as true; a milder one counts here like none.
void PlayerSettingsView::refreshFooter() {
  if (unified) return;
  const auto workspace = workspace_.lock();
  if (!workspace) return;
  const auto found = workspace->streamingPreferenceIssue();
  const auto state = settingsFooterState(*workspace->draft.current(), *workspace->preferences.current(),
                                         found && found->blocking);
  savedState->setText(QString::fromStdString(state.saved));
  applyButton->setEnabled(state.applyEnabled);
}

// The factory can outlive the workspace, so it captures it weakly and gives the placeholder once
// it is gone. The view is created without a parent; the window that receives it takes ownership
// when it adds it to its layout.
QtPlayerWindows::ContentFactory PlayerSettingsView::content(std::weak_ptr<PlayerWorkspace> workspace) {
  return [workspace](const WindowRequest& request) -> QWidget* {
    const auto alive = workspace.lock();
    if (!alive) return QtPlayerWindows::placeholder(request);
    auto* view = new PlayerSettingsView(alive, false);
    view->resize(request.size.width, request.size.height);
    return view;
  };
}

}  // namespace zyl::player
