#pragma once
// Draws a page description: the gradient under everything, a scroll area
// with hidden indicators holding one column (at most 840 wide, padding
// included, centred; 24 at the sides when the page is wider than tall,
// else 16; 18 above and below), the title (24 bold, a heading, 8 below)
// and the blocks 12 apart. No navigation title of its own.
//
// setPage() updates the widgets in place while the page's structure (kinds
// and ids) is unchanged and makes them again otherwise; a custom block's
// widget is kept while its id stays. Values are set with signals blocked,
// so drawing never writes a binding. A user's edit writes its binding once
// and the page then asks its builder for the page again. A section's task
// runs while the page is shown and holds a section of its id; it goes with
// the page or the section. Main thread only.
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/launcher/application_workspace.hpp"
#include "stream-ui/look/rules/keyed_task.hpp"
#include "stream-ui/settings/rules/page_model.hpp"

class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

namespace zyl::ui {

class ZYLTokenLabel;

class ZYLSettingsPageView : public QWidget {
 public:
  using Builder = std::function<ZYLSettingsPageModel()>;

  // Draws `build()` at once. Links open through `workspace` (this session's
  // desktop when none is given).
  explicit ZYLSettingsPageView(Builder build, std::shared_ptr<platform::MacApplicationWorkspace> workspace = nullptr,
                               QWidget* parent = nullptr);

  // Builds the page again and draws it.
  void rebuild();
  void setPage(ZYLSettingsPageModel page);

  QScrollArea* scrollArea() const { return scroll_; }
  QWidget* column() const { return column_; }
  ZYLTokenLabel* titleLabel() const { return title_; }
  // One widget per block, in order.
  const std::vector<QWidget*>& blockWidgets() const { return blocks_; }
  // How often the block widgets were made anew (the first drawing included).
  int structureBuilds() const { return structureBuilds_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QWidget* makeBlock(const settings::Block& block, std::map<std::string, QWidget*>& keptCustom);
  void updateBlock(QWidget* widget, const settings::Block& block);
  void applyColumn();
  void openLink(const std::string& url);
  // Starts the tasks of sections that came, drops those of sections that went.
  void syncSectionTasks();

  // The task of the section with `id`, running the section's latest body.
  struct SectionTask {
    explicit SectionTask(std::function<platform::MainTask<>()> latest)
        : body(std::move(latest)), task([this](const std::string&) { return body(); }) {}
    std::function<platform::MainTask<>()> body;
    ZYLKeyedTask<std::string> task;
  };

  Builder build_;
  std::shared_ptr<platform::MacApplicationWorkspace> workspace_;
  ZYLSettingsPageModel page_;
  QScrollArea* scroll_;
  QHBoxLayout* centring_;
  QWidget* column_;
  QVBoxLayout* columnLayout_;
  ZYLTokenLabel* title_;
  std::vector<QWidget*> blocks_;
  int structureBuilds_ = 0;
  std::map<std::string, std::unique_ptr<SectionTask>> sectionTasks_;
};

}  // namespace zyl::ui
