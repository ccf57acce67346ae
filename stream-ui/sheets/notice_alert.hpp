#pragma once
// The alert for a connection notice: its title and message verbatim over
// the buttons of noticeButtons(kind), the cancel-role one first (Escape's).
// A button closes the alert, then runs its action with the notice the
// alert was built for, whatever notice the root holds by then. Deletes
// itself once closed. Main thread only.
#include <functional>

#include "stream-ui/look/alert.hpp"
#include "stream-ui/presentation/row_presentations.hpp"
#include "stream-ui/sheets/rules/root_wiring.hpp"

namespace zyl::ui {

class ZYLNoticeAlert : public ZYLAlert {
 public:
  ZYLNoticeAlert(QWidget* parent, ZYLConnectionNotice notice, const ZYLRootWiring& wiring);

  // Made over `parent`'s window and opened without blocking.
  static ZYLNoticeAlert* present(QWidget* parent, ZYLConnectionNotice notice, const ZYLRootWiring& wiring);

  const ZYLConnectionNotice& notice() const { return notice_; }

 private:
  ZYLConnectionNotice notice_;
};

}  // namespace zyl::ui
