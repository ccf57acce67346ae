#pragma once
// One top-level window of the player workspace, named by its key (its
// object name). It asks before it closes and reports closing, key status
// and minimising through its hooks; a close it allows only hides it, and
// its owner decides when it goes. Main thread.
#include <QWidget>

#include <functional>
#include <string>

namespace zyl::player {

class PlayerTopLevel : public QWidget {
 public:
  struct Hooks {
    std::function<bool()> shouldClose;  // false keeps the window open
    std::function<void()> closed;       // after a close that went through
    std::function<void()> becameKey;
    std::function<void()> resignedKey;
    std::function<void()> minimised;
  };

  PlayerTopLevel(std::string key, Hooks hooks);

  const std::string& key() const { return key_; }
  // The view the window shows, once set.
  QWidget* content() const { return content_; }
  void setContent(QWidget* content);
  // Closes without asking (the workspace closes a session's windows so).
  void closeUnasked();
  // Tells nobody any more (a closed window waiting to go).
  void detach() { hooks_ = {}; }
  bool fullScreenAllowed = false;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  const std::string key_;
  Hooks hooks_;
  QWidget* content_ = nullptr;
  bool unasked_ = false;
};

}  // namespace zyl::player
