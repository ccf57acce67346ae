#pragma once
// The native review: a scripted run through the shell's two windows in
// both roles, both appearances and every settings section, recording the
// main window's geometry, a fixed set of layout and ownership checks and
// PNG captures, and writing "native-review.json" into a folder. One task on
// the main queue that suspends between steps (never a nested event loop);
// it prints nothing and never throws: every early end writes the failure
// report instead.
#include <functional>
#include <memory>
#include <string>

#include "platform/main_task.hpp"

namespace zyl::player {

class UnifiedWorkspace;

struct NativeReviewRun {
  std::string directory;  // relative to the current folder unless absolute
  bool exit = false;      // ask to terminate after a success report
  std::string bundle;     // the running build's identifier
  // The application's delegate, compared by identity.
  std::function<const UnifiedWorkspace*()> delegate;
};

// Does nothing unless the workspace is in review mode.
platform::MainTask<> nativeReview(std::weak_ptr<UnifiedWorkspace> workspace, NativeReviewRun run);

}  // namespace zyl::player
