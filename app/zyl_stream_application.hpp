#pragma once
// The process entry of the application: the utility switches, the usage
// and version texts, review mode, the single-instance check, the private
// folder and its lock, all before any Qt object; then the application with
// the unified workspace. Every refusal is silent with status 0; without a
// reachable X display the application cannot run at all, says so and ends
// with status 1.
#include <memory>

namespace zyl::player {
class UnifiedWorkspace;
}

namespace zyl::app {

struct ZYLStreamApplication {
  // frontend.lock, as open() returned it; never closed, so the lock it
  // carries lasts until the process ends.
  static inline int ownerFD = -1;
  // mobile-client.lock, likewise, in a --mobile-client process.
  static inline int mobileClientFD = -1;
  // The workspace for the life of the process.
  static inline std::shared_ptr<player::UnifiedWorkspace> workspace;

  // The process's exit status.
  static int main(int argc, char** argv);
};

}  // namespace zyl::app
