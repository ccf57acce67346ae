/*
 * Checks how a stored source choice is matched to an entry in the current list, and how region
 * fields are limited. The mode decides which part of the stored choice is compared: display
 * number, window number or bundle id. When nothing matches, the first index is returned.
 */
#include "stream-host/window/rules/source_selection.hpp"

#include <gtest/gtest.h>

namespace zyl::host {
namespace {

// Absent window and bundle values stay empty, which lets a row tell "no bundle id" from a real
// one.
StreamSourceDescriptor item(std::uint32_t display, std::optional<std::uint32_t> window,
                            std::optional<std::string> bundle) {
  StreamSourceDescriptor source;
  source.displayID = display;
  source.windowID = window;
  source.applicationBundleID = std::move(bundle);
  return source;
}

TEST(SourceSelection, TheStoredChoiceSelectsItsEntryElseTheFirst) {
  const std::vector<StreamSourceDescriptor> displays = {item(5, std::nullopt, std::nullopt),
                                                        item(9, std::nullopt, std::nullopt)};
  const std::vector<StreamSourceDescriptor> windows = {item(5, 71, "term"), item(5, 72, "edit")};
  const std::vector<StreamSourceDescriptor> applications = {item(5, std::nullopt, "term"),
                                                            item(5, std::nullopt, std::nullopt),
                                                            item(5, std::nullopt, "edit")};
  struct Case {
    const char* name;
    // Points at the lists above, which must outlive the table.
    const std::vector<StreamSourceDescriptor>* items;
    int mode;
    StoredSource stored;
    int expected;
  };
  const std::vector<StreamSourceDescriptor> empty;
  // Mode 1 compares the bundle id, modes 2, 4 and 5 the window, and the other modes shown the
  // display. The region row also stores window 72, which is ignored. An absent bundle id matches
  // an entry that has none, here index 1. An empty list still gives 0, so a caller must check the
  // list before using the index.
  const std::vector<Case> cases = {
      {"display", &displays, 0, {9, 0, std::nullopt}, 1},
      {"region reads the display", &displays, 3, {9, 72, std::nullopt}, 1},
      {"negative mode reads the display", &displays, -1, {9, 0, std::nullopt}, 1},
      {"mode past the end reads the display", &displays, 6, {9, 0, std::nullopt}, 1},
      {"unknown display", &displays, 0, {4, 0, std::nullopt}, 0},
      {"display number out of range", &displays, 0, {std::nullopt, 0, std::nullopt}, 0},
      {"window", &windows, 2, {5, 72, std::nullopt}, 1},
      {"presenter", &windows, 4, {5, 72, std::nullopt}, 1},
      {"media", &windows, 5, {5, 72, std::nullopt}, 1},
      {"unmatched window id", &windows, 2, {5, 99, std::nullopt}, 0},
      {"application", &applications, 1, {5, 0, "edit"}, 2},
      {"absent bundle id picks the entry without one", &applications, 1, {5, 0, std::nullopt}, 1},
      {"absent bundle id without such entry", &windows, 1, {5, 0, std::nullopt}, 0},
      {"empty list", &empty, 0, {5, 0, std::nullopt}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(restoreSelectionIndex(*c.items, c.mode, c.stored), c.expected) << c.name;
}

TEST(SourceSelection, RegionFieldsAreRaisedToTheirLeastValues) {
  // The position is raised to at least 0 and the size to at least 2, each field on its own: -5
  // becomes 0, 10 stays, and 1 and 0 both become 2.
  EXPECT_EQ(selectedRegion(-5, 10, 1, 0), (StreamRegion{0, 10, 2, 2}));
  EXPECT_EQ(selectedRegion(100, 0, 640, 480), (StreamRegion{100, 0, 640, 480}));
}

}  // namespace
}  // namespace zyl::host
