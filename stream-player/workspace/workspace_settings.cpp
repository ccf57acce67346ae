// The settings screen's category and the reset of it: a question first,
// then the category's defaults into the draft, field by field.
#include "stream-player/model/settings_defaults.hpp"
#include "stream-player/workspace/player_workspace.hpp"

namespace zyl::player {

namespace {
constexpr std::string_view kSettingsKey = "settings";
constexpr std::size_t kResetButton = 1;
}  // namespace

void PlayerWorkspace::setSettingsCategory(SettingsCategory category) {
  if (*settingsCategory_.current() == category) return;
  set(settingsCategory_, category);
}

void PlayerWorkspace::resetSettingsCategory() {
  const std::string key(kSettingsKey);
  const std::string question = "Reset kategori " + std::string(rawValue(*settingsCategory_.current())) + "?";
  const std::string detail = "Kategori lain, trust dan izin perangkat tidak diubah.";
  std::vector<std::string> buttons{"Batal", "Reset kategori"};
  const std::weak_ptr<PlayerWorkspace> weak = weak_from_this();
  auto chosen = [weak](std::size_t button) {
    const auto self = weak.lock();
    if (!self || button != kResetButton) return;
    // The category may have changed while the question was up.
    for (const auto& change : categoryDefaults(*self->settingsCategory_.current())) {
      PlayerPreferences draft = *self->draft_.current();
      change(draft);
      self->set(self->draft_, std::move(draft));
    }
    self->applyAppearance();
  };
  if (windows->isOpen(key)) {
    if (windows->hasSheet(key)) return;
    windows->sheetAlert(key, question, detail, std::move(buttons), std::move(chosen));
  } else {
    windows->modalAlert(question, detail, std::move(buttons), std::move(chosen));
  }
}

}  // namespace zyl::player
