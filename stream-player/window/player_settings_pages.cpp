// The seven pages of the player's settings screen, card by card. Texts go
// through the catalog unless a comment says they are shown as written.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

#include "stream-host/catalog/host_role_text.hpp"
#include "stream-host/window/codec_matrix_view.hpp"
#include "stream-player/window/field_row.hpp"
#include "stream-player/window/lucide.hpp"
#include "stream-player/window/page_heading.hpp"
#include "stream-player/window/player_settings_view.hpp"
#include "stream-player/window/player_style.hpp"
#include "stream-player/window/player_surfaces.hpp"
#include "stream-player/window/token_palette.hpp"
#include "stream-player/workspace/player_workspace.hpp"

namespace zyl::player {
namespace {

constexpr std::string_view kSubtitle = "Preferensi berlaku untuk sesi baru. Izin Host tetap terpisah.";

QString lookedUp(std::string_view text) { return QString::fromStdString(host::ZYLHostRoleText::localizedCopy(text)); }
QString asWritten(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A card's column; the card's room comes from playerCard().
QVBoxLayout* card(QWidget*& widget, int spacing, QWidget* parent) {
  widget = new QWidget(parent);
  playerCard(*widget);
  auto* column = new QVBoxLayout(widget);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  column->setAlignment(Qt::AlignTop);
  return column;
}

QLabel* text(const QString& value, QWidget* parent, bool secondary = false) {
  auto* label = new QLabel(value, parent);
  label->setWordWrap(true);
  if (secondary) keepTokenColors(*label, {{QPalette::WindowText, PlayerToken::secondary}});
  return label;
}

QLabel* cardHeading(const QString& value, QWidget* parent) {
  auto* label = new QLabel(value, parent);
  label->setFont(PlayerStyle::font("Outfit-Medium", 19));
  return label;
}

QFrame* line(QWidget* parent) {
  auto* rule = new QFrame(parent);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Plain);
  keepTokenColors(*rule, {{QPalette::WindowText, PlayerToken::border}});
  return rule;
}

}  // namespace

void PlayerSettingsView::buildPage(SettingsCategory category) {
  setters_.clear();
  issue_ = nullptr;
  issueCard_ = nullptr;
  page_ = new QWidget;
  page_->setObjectName("settingsPage");
  pageColumn_ = new QVBoxLayout(page_);
  pageColumn_->setContentsMargins(24, 24, 24, 24);
  pageColumn_->setSpacing(16);
  pageColumn_->setAlignment(Qt::AlignTop);
  heading_ = new PageHeading(rawValue(category), kSubtitle, page_);
  pageColumn_->addWidget(heading_);
  addCategoryContent(category, *pageColumn_);
  pageColumn_->addStretch(1);
  // The scroll area deletes the page it showed before.
  scroll->setWidget(page_);
}

void PlayerSettingsView::addCategoryContent(SettingsCategory category, QVBoxLayout& column) {
  switch (category) {
    case SettingsCategory::general: return addGeneral(column);
    case SettingsCategory::video: return addVideo(column);
    case SettingsCategory::input: return addInput(column);
    case SettingsCategory::shortcuts: return addShortcuts(column);
    case SettingsCategory::access: return addAccess(column);
    case SettingsCategory::network: return addNetwork(column);
    case SettingsCategory::diagnostics: return addDiagnostics(column);
  }
}

QWidget* PlayerSettingsView::info(std::string_view value) {
  auto* note = new QWidget(page_);
  note->setObjectName("note");
  playerCard(*note);
  auto* row = new QHBoxLayout(note);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  row->setAlignment(Qt::AlignTop);
  row->addWidget(new Lucide("info", 20, note), 0, Qt::AlignTop);
  row->addWidget(text(lookedUp(value), note, true), 1);
  return note;
}

QWidget* PlayerSettingsView::shortcut(std::string_view action, std::string_view keys) {
  auto* row = new QWidget(page_);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 5, 0, 5);
  layout->addWidget(new QLabel(asWritten(action), row));  // as written
  layout->addStretch(1);
  auto* key = new QLabel(asWritten(keys), row);
  key->setObjectName("shortcutKey");
  key->setFont(PlayerStyle::font("Outfit-Medium", 13));
  key->setContentsMargins(8, 8, 8, 8);
  key->setAutoFillBackground(true);
  keepTokenColors(*key, {{QPalette::Window, PlayerToken::field}});
  layout->addWidget(key);
  return row;
}

template <class T>
QWidget* PlayerSettingsView::picker(std::vector<PickerChoice<T>> choices,
                                    std::function<T(const PlayerPreferences&)> get,
                                    std::function<void(PlayerPreferences&, T)> put) {
  auto* box = new QComboBox(page_);
  for (const auto& choice : choices) box->addItem(QString::fromStdString(choice.label));
  connect(box, &QComboBox::activated, this, [this, choices, put](int index) {
    if (index < 0 || index >= static_cast<int>(choices.size())) return;
    const T value = choices[static_cast<std::size_t>(index)].value;
    edit([&](PlayerPreferences& draft) { put(draft, value); });
  });
  setters_.push_back([box, choices, get](const PlayerPreferences& draft) {
    const T value = get(draft);
    const auto found = std::find_if(choices.begin(), choices.end(), [&](const auto& c) { return c.value == value; });
    const QSignalBlocker quiet(box);
    box->setCurrentIndex(found == choices.end() ? -1 : static_cast<int>(found - choices.begin()));
  });
  return box;
}

QWidget* PlayerSettingsView::toggle(std::string_view label, bool PlayerPreferences::*field) {
  auto* box = new QCheckBox(lookedUp(label), page_);
  connect(box, &QCheckBox::toggled, this,
          [this, field](bool on) { edit([&](PlayerPreferences& draft) { draft.*field = on; }); });
  setters_.push_back([box, field](const PlayerPreferences& draft) {
    const QSignalBlocker quiet(box);
    box->setChecked(draft.*field);
  });
  return box;
}

void PlayerSettingsView::addGeneral(QVBoxLayout& column) {
  column.addWidget(info("Menutup daftar komputer mempertahankan jendela sesi dan menu bar. Stop sesi dan Keluar "
                        "selalu meminta konfirmasi."));
}

void PlayerSettingsView::addVideo(QVBoxLayout& column) {
  QWidget* streaming = nullptr;
  auto* rows = card(streaming, 4, page_);
  streaming->setObjectName("streamingCard");
  rows->addWidget(cardHeading(lookedUp("mac_player_streaming_heading"), streaming));
  rows->addWidget(new FieldRow(
      "mac_player_streaming_resolution", "",
      picker<std::string>(
          resolutionChoices(), [](const PlayerPreferences& p) { return p.streaming.resolution; },
          [](PlayerPreferences& p, std::string v) { p.streaming.resolution = std::move(v); }),
      streaming));
  rows->addWidget(new FieldRow(
      "mac_player_streaming_fps", "",
      picker<std::int64_t>(
          fpsChoices(), [](const PlayerPreferences& p) { return p.streaming.fps; },
          [](PlayerPreferences& p, std::int64_t v) { p.streaming.fps = v; }),
      streaming));
  rows->addWidget(new FieldRow(
      "mac_player_streaming_codec", "",
      picker<std::string>(
          codecChoices(), [](const PlayerPreferences& p) { return p.streaming.codec; },
          [](PlayerPreferences& p, std::string v) { p.streaming.codec = std::move(v); }),
      streaming));
  rows->addWidget(new FieldRow(
      "mac_player_streaming_bitrate", "",
      picker<std::int64_t>(
          bitrateChoices(), [](const PlayerPreferences& p) { return p.streaming.bitrateLimitMbps; },
          [](PlayerPreferences& p, std::int64_t v) { p.streaming.bitrateLimitMbps = v; }),
      streaming));
  rows->addWidget(line(streaming));
  auto* audio = new QLabel(asWritten("Stereo 2.0"), streaming);  // as written
  rows->addWidget(new FieldRow("Audio", "", audio, streaming));
  rows->addWidget(new FieldRow(
      "Scaling", "",
      picker<std::string>(
          scalingChoices(), [](const PlayerPreferences& p) { return p.scaling; },
          [](PlayerPreferences& p, std::string v) { p.scaling = std::move(v); }),
      streaming));
  rows->addWidget(toggle("Tampilkan statistik sesi", &PlayerPreferences::statistics));
  column.addWidget(streaming);

  column.addWidget(info("mac_player_streaming_new_sessions"));

  auto* issueColumn = card(issueCard_, 0, page_);
  issueCard_->setObjectName("issueCard");
  issue_ = text({}, issueCard_);
  issueColumn->addWidget(issue_);
  column.addWidget(issueCard_);

  QWidget* codecs = nullptr;
  auto* codecColumn = card(codecs, 0, page_);
  codecs->setObjectName("codecCard");
  const std::weak_ptr<PlayerWorkspace> weak = workspace_;
  codecColumn->addWidget(new host::RuntimeCodecMatrixView(
      [weak] {
        const auto alive = weak.lock();
        return alive ? codecSessionSummary(*alive->desktop) : std::string(kNoStreamingSession);
      },
      [weak] {
        const auto alive = weak.lock();
        return alive && codecStreaming(*alive->desktop);
      },
      codecSource_, codecs));
  column.addWidget(codecs);
}

void PlayerSettingsView::addInput(QVBoxLayout& column) {
  QWidget* devices = nullptr;
  auto* rows = card(devices, 16, page_);
  rows->addWidget(toggle("Mouse relatif", &PlayerPreferences::relativeMouse));
  rows->addWidget(toggle("Tampilkan cursor", &PlayerPreferences::cursor));
  rows->addWidget(line(devices));
  rows->addWidget(text(lookedUp("Keyboard mengikuti tombol fisik. Ctrl/Command dan Alt/Option tidak ditukar secara "
                                "global."),
                       devices));
  rows->addWidget(text(lookedUp("Gamepad: perangkat lokal → slot P1–P4 → device Host."), devices, true));
  column.addWidget(devices);
  column.addWidget(info("Kontrol input dilepas saat kehilangan fokus. Melanjutkan sesi tidak otomatis menangkap input "
                        "atau membagikan perangkat."));
}

void PlayerSettingsView::addShortcuts(QVBoxLayout& column) {
  QWidget* keys = nullptr;
  auto* rows = card(keys, 6, page_);
  rows->addWidget(shortcut("Lepas input, luaskan kontrol", "⌃ ⌥ ⇧ Q"));
  rows->addWidget(shortcut("Pause / lanjutkan sesi", "⌃ ⌥ ⇧ P"));
  rows->addWidget(shortcut("Konfirmasi Stop", "⌃ ⌥ ⇧ X"));
  rows->addWidget(shortcut("Fullscreen", "⌃ ⌥ ⇧ F"));
  rows->addWidget(shortcut("Berpindah komputer", "⌃ ⌥ ⇧ L"));
  rows->addWidget(line(keys));
  rows->addWidget(shortcut("Player Settings", "⌘ ,"));
  column.addWidget(keys);
  column.addWidget(info("Shortcut sesi hanya berlaku pada jendela sesi di depan dan dikonsumsi lokal. "
                        "Ctrl+Option+Shift tetap mengikuti F2; Command tidak menggantikan Control untuk input remote."));
}

void PlayerSettingsView::addAccess(QVBoxLayout& column) {
  QWidget* access = nullptr;
  auto* rows = card(access, 16, page_);
  rows->addWidget(cardHeading(lookedUp("Persetujuan per sesi"), access));
  rows->addWidget(text(lookedUp("Local memakai perangkat yang sudah dipasangkan dan diverifikasi. Internet mengikuti "
                                "persetujuan sesi dan izin input."),
                       access));
  rows->addWidget(line(access));
  rows->addWidget(text(lookedUp("Unattended · Belum tersedia"), access, true));
  column.addWidget(access);
}

void PlayerSettingsView::addNetwork(QVBoxLayout& column) {
  QWidget* connection = nullptr;
  auto* rows = card(connection, 8, page_);
  rows->addWidget(new FieldRow("Koneksi", "", text(asWritten("LAN / VPN"), connection), connection));
  rows->addWidget(new FieldRow("Identitas perangkat", "", text(lookedUp("Verifikasi wajib"), connection), connection));
  rows->addWidget(new FieldRow("Enkripsi", "", text(lookedUp("Aktif"), connection), connection));
  column.addWidget(connection);
  column.addWidget(info("Alamat IP dan nama bukan bukti identitas. Identitas yang berubah memblokir koneksi sampai "
                        "diperiksa."));
}

void PlayerSettingsView::addDiagnostics(QVBoxLayout& column) {
  const auto workspace = workspace_.lock();
  const auto shown =
      diagnosticsPage(workspace && workspace->isReview, QCoreApplication::applicationVersion().toStdString());
  QWidget* about = nullptr;
  auto* rows = card(about, 16, page_);
  rows->addWidget(cardHeading(QString::fromStdString(shown.heading), about));
  for (const auto& entry : shown.above) rows->addWidget(text(QString::fromStdString(entry.text), about, entry.secondary));
  rows->addWidget(line(about));
  for (const auto& entry : shown.below) rows->addWidget(text(QString::fromStdString(entry.text), about, entry.secondary));
  column.addWidget(about);
}

}  // namespace zyl::player
