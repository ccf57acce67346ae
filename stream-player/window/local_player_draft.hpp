#pragma once
// The player's draft of a first local request to a host: a streaming
// request view (direction `player`, route "Local") whose "Send request"
// answers `decide` with the chosen inputs and whose dismiss button or
// Escape answers none. It neither closes its window nor remembers the
// answer: its owner does both. Main thread.
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

namespace zyl::player {

class StreamingRequestView;

class LocalPlayerDraft : public QWidget {
  Q_OBJECT

 public:
  struct Setup {
    std::string name;     // the host
    std::string profile;  // one line
    std::string key;      // technical details of the host
    int available = 0;
    std::function<void(std::optional<int>)> decide;
    int inputs = 0;  // the mask to start from
  };

  explicit LocalPlayerDraft(Setup setup, QWidget* parent = nullptr);

  int inputs() const { return inputs_; }
  StreamingRequestView& view() const { return *view_; }

 private:
  void setInputs(int inputs);

  const Setup setup_;
  int inputs_;
  StreamingRequestView* view_ = nullptr;
};

}  // namespace zyl::player
