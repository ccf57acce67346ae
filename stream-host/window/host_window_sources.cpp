// The source menu: the sources of the chosen mode, loaded on a worker
// thread (the catalog talks to the X server) and applied on the main queue
// only while no later load has begun; the stored choice selected again;
// the region fields read back.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <exception>

#include "platform/capture/capture_features.hpp"
#include "platform/capture/x11_screen_source.hpp"
#include "platform/global_queue.hpp"
#include "platform/main_queue.hpp"
#include "platform/user_defaults.hpp"
#include "stream-host/capture/shareable_content_catalog.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/window/host_window_controller.hpp"
#include "stream-host/window/rules/host_settings_record.hpp"
#include "stream-host/window/rules/source_selection.hpp"

namespace zyl::host {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

// An index of -1, which Qt gives for no selection, counts as 0 and yields the first case. An index
// past the last case yields display, so the caller always has a mode to load.
StreamSourceMode sourceModeAt(int index) {
  const auto& cases = allCases<StreamSourceMode>();
  if (index < 0) index = 0;
  return static_cast<std::size_t>(index) < cases.size() ? cases[static_cast<std::size_t>(index)]
                                                         : StreamSourceMode::display;
}

}  // namespace

// Runs on the main thread, since it touches widgets. It takes a new generation number, empties the
// menu and hands the slow part to a pool thread. The result comes back through applySources or
// applySourceError, which compare the number they were given with the current one.
void HostWindowController::refreshSources() {
  // 1–3.
  const int generation = ++sourceReloadGeneration;
  // Read here and captured by value, because the worker must not touch the combo box. A mode
  // chosen later starts its own load.
  const auto mode = sourceModeAt(sourceModePopup->currentIndex());
  sourceItems.clear();
  showSourcePlaceholder("mac_loading_native_sources");
  sourcePopup->setEnabled(false);
  refreshSourceButton->setEnabled(false);

  // 4. A load that never ends holds one pool thread, never the window.
  auto catalog = sourceCatalog_;
  if (!catalog) {
    // The audio system is copied into the closure so that the worker reads no member of the
    // controller.
    catalog = [audio = audioSystem](StreamSourceMode wanted) {
      const auto source = platform::makeX11ScreenSource(audio);
      return ShareableContentCatalog::load(wanted, *source, ShareableContentCatalog::thisApplicationIdentifier());
    };
  }
  platform::GlobalQueue::async(
      platform::GlobalQueue::Priority::userInitiated,
      [catalog = std::move(catalog), mode, generation, self = QPointer(this),
       guard = std::weak_ptr<int>(lifetime_)] {
        std::vector<StreamSourceDescriptor> sources;
        std::optional<std::string> failure;
        try {
          sources = catalog(mode);
        } catch (const std::exception& error) {
          failure = error.what();
        }
        // Back to the main queue with the outcome. The closure is mutable so that the source list
        // can be moved into applySources instead of copied.
        platform::MainQueue::async([self, guard, mode, generation, sources = std::move(sources),
                                    failure = std::move(failure)]() mutable {
          // Both checks are needed: a QPointer is cleared only in the QObject destructor, after
          // the controller's own members have gone, while the weak guard follows lifetime_.
          if (guard.expired() || !self) return;
          if (failure) self->applySourceError(*failure, generation);
          else self->applySources(std::move(sources), mode, generation);
        });
      });
}

void HostWindowController::applySources(std::vector<StreamSourceDescriptor> sources, StreamSourceMode mode,
                                        int generation) {
  // 1–2.
  if (generation != sourceReloadGeneration) return;
  sourceItems = std::move(sources);
  sourcePopup->clear();
  if (!sourceItems.empty()) {
    // 3.
    sourcePlaceholderKey.reset();
    // Entries are added in the order of sourceItems, so a popup index is also an index into
    // sourceItems. restoreSourceSelection relies on this.
    for (const auto& source : sourceItems) sourcePopup->addItem(text(source.title));
    restoreSourceSelection();
    sourcePopup->setEnabled(!streaming);
    // Must follow restoreSourceSelection, because the region is reset against the display that is
    // selected by then.
    if (mode == StreamSourceMode::region) resetRegionToSelectedDisplayIfNeeded();
  } else {
    // 4.
    showSourcePlaceholder("mac_no_sources");
    sourcePopup->setEnabled(false);
    showLocalizedStatus("mac_status_no_shareable_source", {title(mode)});
  }
  // 5.
  refreshSourceButton->setEnabled(!streaming);
  updateQualityDescription();
  updatePrimaryActionAvailability();
  armReceiverSelection();
}

// sourceItems is already empty here, cleared by refreshSources when this load began. The refresh
// button comes back so that the load can be tried again, except during a stream.
void HostWindowController::applySourceError(const std::string& description, int generation) {
  if (generation != sourceReloadGeneration) return;
  showSourcePlaceholder("mac_sources_failed");
  sourcePopup->setEnabled(false);
  refreshSourceButton->setEnabled(!streaming);
  updatePrimaryActionAvailability();
  showLocalizedStatus("mac_status_load_source_failed", {description});
}

// Needs the popup filled first, as setCurrentIndex can only select an entry that exists. The
// settings are read afresh, so the choice last stored is the one matched against the new list.
void HostWindowController::restoreSourceSelection() {
  const auto record = HostSettingsRecord::read(platform::UserDefaults::standard(), platform::kHDRCaptureAvailable);
  const StoredSource stored{record.displayID, record.windowID, record.applicationBundleID};
  sourcePopup->setCurrentIndex(restoreSelectionIndex(sourceItems, sourceModePopup->currentIndex(), stored));
}

StreamRegion HostWindowController::selectedRegion() const {
  // A field that holds no number reads as 0, as an empty one does.
  const auto value = [](const QLineEdit* field) { return field->text().trimmed().toLongLong(); };
  // The qualified name is required: inside this method the plain name finds the member itself,
  // which takes no arguments, and not the free function.
  return zyl::host::selectedRegion(value(regionXField), value(regionYField), value(regionWidthField),
                                   value(regionHeightField));
}

}  // namespace zyl::host
