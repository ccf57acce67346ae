#pragma once
// Opens an address of the product website in the system's browser. Only an
// address under the website is opened (anything else is logged and
// dropped); the launch runs off the GUI thread and a failure is logged,
// leaving the page as it is. True when the launch was started. Call on the
// main thread.
#include <memory>
#include <string>

#include "platform/launcher/application_workspace.hpp"
#include "stream-ui/settings/rules/product_links.hpp"

namespace zyl::ui {

bool openWebsiteAddress(std::shared_ptr<platform::MacApplicationWorkspace> workspace, const ZYLProductLinks& links,
                        std::string url);

}  // namespace zyl::ui
