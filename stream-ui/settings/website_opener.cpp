/*
 * Checks an address against the product links and opens it off the main thread. A true result
 * means the address was accepted and the launch begun; a later failure to open reaches only the
 * log.
 */
#include "stream-ui/settings/website_opener.hpp"

#include "platform/log.hpp"
#include "platform/main_task.hpp"

namespace zyl::ui {
namespace {

// Takes its arguments by value because the caller does not wait: the coroutine keeps its own
// copies after openWebsiteAddress has returned.
platform::MainTask<> launch(std::shared_ptr<platform::MacApplicationWorkspace> workspace, std::string url) {
  // The browser may take its time to start: never on the GUI thread.
  auto open = [workspace, url] {
    workspace->openURL(url, [url](platform::ApplicationHandle, std::optional<platform::DomainError> error) {
      if (error) platform::log::error("settings", "could not open " + url + ": " + error->description);
    });
  };
  co_await platform::task::offMain(open);
}

}  // namespace

bool openWebsiteAddress(std::shared_ptr<platform::MacApplicationWorkspace> workspace, const ZYLProductLinks& links,
                        std::string url) {
  if (!links.isWebsiteAddress(url)) {
    platform::log::error("settings", "refused to open an address outside the product website: " + url);
    return false;
  }
  // A null workspace selects the system's own.
  if (!workspace) workspace = std::make_shared<platform::SystemMacApplicationWorkspace>();
  launch(std::move(workspace), std::move(url));
  return true;
}

}  // namespace zyl::ui
