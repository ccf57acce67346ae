// The view of a local-first window: the first-stream question the
// workspace asks, answered through its own decide action.
#include "stream-player/window/local_player_draft.hpp"
#include "stream-player/window/qt_player_windows.hpp"

namespace zyl::player {

QWidget* QtPlayerWindows::localFirstDraft(const WindowRequest& request) {
  const auto& question = request.content.question;
  if (!question) return placeholder(request);
  auto* draft = new LocalPlayerDraft(
      {question->name, question->profile, question->key, question->available, question->decide,
       question->preselected});
  draft->resize(request.size.width, request.size.height);
  return draft;
}

QtPlayerWindows::Contents QtPlayerWindows::builtContents() {
  Contents contents = placeholders();
  contents.localFirst = localFirstDraft;
  return contents;
}

}  // namespace zyl::player
