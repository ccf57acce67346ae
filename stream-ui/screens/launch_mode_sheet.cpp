/*
 * Builds a two-row launch page on its own navigation stack and turns a pick into one launch call
 * followed by a dismissal. The page's builder reads device_ each time it runs, so apply() stores
 * the new data before it rebuilds. Object names and the row opacity are set outside the builder,
 * which is why both the constructor and apply() follow the build with applySteamOpacity(). The
 * desktop row and the library's tiles meet in launchAndClose(), which allows for a callback that
 * changes or destroys the sheet.
 */
#include "stream-ui/screens/launch_mode_sheet.hpp"

#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>

#include "stream-ui/look/navigation_stack.hpp"
#include "stream-ui/presentation/copy.hpp"
#include "stream-ui/screens/rules/launch_mode_rules.hpp"
#include "stream-ui/screens/steam_library_view.hpp"
#include "stream-ui/screens/toolbar_text_button.hpp"
#include "stream-ui/settings/dark_palette.hpp"
#include "stream-ui/settings/row_label.hpp"
#include "stream-ui/settings/section.hpp"
#include "stream-ui/settings/settings_page_view.hpp"

namespace zyl::ui {
namespace {

// Relies on the builder putting the section first on the page; gives null for an empty page or a
// first block of another type.
ZYLSettingsSection* sectionOf(const ZYLSettingsPageView* page) {
  const auto& blocks = page->blockWidgets();
  return blocks.empty() ? nullptr : dynamic_cast<ZYLSettingsSection*>(blocks.front());
}

// The index counts every item of the section, dividers included; past the end, or on an item that
// is not a row label, the result is null.
ZYLSettingsRowLabel* rowAt(const ZYLSettingsPageView* page, std::size_t index) {
  auto* section = sectionOf(page);
  if (section == nullptr || section->itemWidgets().size() <= index) return nullptr;
  return dynamic_cast<ZYLSettingsRowLabel*>(section->itemWidgets()[index]);
}

}  // namespace

ZYLLaunchModeSheet::ZYLLaunchModeSheet(ZYLDevicePresentation device, std::vector<ZYLSteamGamePresentation> games,
                                       LoadArtwork loadArtwork, Launch launch, QWidget* parent)
    : QWidget(parent),
      device_(std::move(device)),
      games_(std::move(games)),
      loadArtwork_(std::move(loadArtwork)),
      launch_(std::move(launch)) {
  QPointer<ZYLLaunchModeSheet> guarded(this);
  page_ = new ZYLSettingsPageView([this, guarded] {
    using namespace settings;
    const auto desktop = desktopRowTexts();
    const auto steam = steamRowTexts(device_.supportsSteam());
    RowLabel desktopRow{"desktop", desktop.title, desktop.note, "display", std::nullopt, "play.fill",
                        [guarded] {
                          if (guarded) guarded->launchAndClose(ZYLLaunchMode::desktop, std::nullopt);
                        }};
    RowLabel steamRow{"steam", steam.title, steam.note, "gamecontroller.fill", "tv_steam", "chevron.right",
                      [guarded] {
                        if (guarded) guarded->openLibrary();
                      }};
    steamRow.enabled = steamRowEnabled(device_.supportsSteam());
    // The order here fixes the positions the accessors use: desktop row 0, divider 1, Steam row 2.
    Section section{"launch-mode", launchModeSectionTitle(), {desktopRow, Divider{"divider"}, steamRow}, {}};
    return ZYLSettingsPageModel{device_.name(),
                                {section, Text{"footnote", launchFootnote(), 12, ZYLFontWeight::regular, TextTone::mist}}};
  });
  cancel_ = new ZYLToolbarTextButton(ZYLCopy::text("Cancel", "Batal"));
  cancel_->setObjectName("zyl.launch.cancel");
  connect(cancel_, &QAbstractButton::clicked, this, [this] { dismiss(); });
  stack_ = new ZYLNavigationStack(page_, {cancel_}, this);
  stack_->setPalette(settingsDarkPalette());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(stack_);
  applySteamOpacity();
}

// The pages go first: their builders read this sheet.
ZYLLaunchModeSheet::~ZYLLaunchModeSheet() { delete stack_; }

void ZYLLaunchModeSheet::apply(ZYLDevicePresentation device, std::vector<ZYLSteamGamePresentation> games) {
  device_ = std::move(device);
  games_ = std::move(games);
  page_->rebuild();
  applySteamOpacity();
  // library_ is a QPointer, so it turns null once the library page is deleted and this step is
  // skipped.
  if (library_) library_->apply(device_, games_);
}

ZYLSettingsRowLabel* ZYLLaunchModeSheet::desktopRow() const { return rowAt(page_, 0); }

ZYLSettingsRowLabel* ZYLLaunchModeSheet::steamRow() const { return rowAt(page_, 2); }

void ZYLLaunchModeSheet::applySteamOpacity() {
  if (auto* desktop = desktopRow()) desktop->setObjectName("zyl.launch.desktop");
  auto* steam = steamRow();
  if (steam == nullptr) return;
  steam->setObjectName("zyl.launch.steam");
  // The row dims itself when disabled; this sheet's link is drawn at half.
  if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(steam->graphicsEffect())) {
    // With Steam supported the effect is left as the row set it.
    if (!device_.supportsSteam()) effect->setOpacity(steamRowOpacity(false));
  }
}

void ZYLLaunchModeSheet::openLibrary() {
  // Without this test a second click while the library is on top would push another copy of it.
  if (!device_.supportsSteam() || (library_ && stack_->currentPage() == library_)) return;
  QPointer<ZYLLaunchModeSheet> guarded(this);
  auto* library = new ZYLSteamLibraryView(
      device_, games_,
      [guarded](const ZYLSteamGamePresentation& game) {
        if (guarded && guarded->loadArtwork_) guarded->loadArtwork_(game);
      },
      [guarded](const ZYLSteamGamePresentation& game) {
        if (guarded) guarded->launchAndClose(ZYLLaunchMode::steam, game);
      },
      ZYLAdaptiveColumn{145, 12});
  library_ = library;
  stack_->push(library_);
}

void ZYLLaunchModeSheet::launchAndClose(ZYLLaunchMode mode, const std::optional<ZYLSteamGamePresentation>& game) {
  // Taken before the call, since the callback may delete the sheet and `this` would then be
  // unusable for the dismissal.
  QPointer<ZYLLaunchModeSheet> guarded(this);
  // Held: the launch may publish and so rebuild this sheet.
  const auto launch = launch_;
  const auto chosen = game;
  // An empty callback is skipped, yet the sheet still closes.
  if (launch) launch(mode, chosen);
  if (guarded) guarded->dismiss();
}

void ZYLLaunchModeSheet::dismiss() {
  // Until setDismiss() has supplied a callback, this does nothing and the sheet stays.
  if (dismiss_) dismiss_();
}

ZYLSteamLibraryView* ZYLLaunchModeSheet::library() const { return library_; }

}  // namespace zyl::ui
