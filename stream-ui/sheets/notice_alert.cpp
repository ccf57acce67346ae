/*
 * Turns a connection notice into an open alert: each button from the notice rules is paired with
 * its action from the wiring, and the base alert shows them under the notice's own texts.
 */
#include "stream-ui/sheets/notice_alert.hpp"

#include <utility>
#include <vector>

namespace zyl::ui {
namespace {

std::vector<ZYLAlertButton> alertButtons(const ZYLConnectionNotice& notice, const ZYLRootWiring& wiring) {
  std::vector<ZYLAlertButton> buttons;
  for (const auto& button : noticeButtons(notice.kind())) {
    const auto role = button.role == ZYLNoticeButtonRole::cancel ? ZYLAlertRole::cancel : ZYLAlertRole::defaultAction;
    buttons.push_back({button.title, role, wiring.noticeAction(button, notice)});
  }
  return buttons;
}

}  // namespace

// The base is initialised before notice_, so the title, message and buttons are read before the
// notice is moved from.
ZYLNoticeAlert::ZYLNoticeAlert(QWidget* parent, ZYLConnectionNotice notice, const ZYLRootWiring& wiring)
    : ZYLAlert(parent, notice.title(), notice.message(), alertButtons(notice, wiring)), notice_(std::move(notice)) {}

ZYLNoticeAlert* ZYLNoticeAlert::present(QWidget* parent, ZYLConnectionNotice notice, const ZYLRootWiring& wiring) {
  auto* alert = new ZYLNoticeAlert(parent != nullptr ? parent->window() : nullptr, std::move(notice), wiring);
  alert->open();
  return alert;
}

}  // namespace zyl::ui
