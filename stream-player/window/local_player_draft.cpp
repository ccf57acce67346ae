#include "stream-player/window/local_player_draft.hpp"

#include <QVBoxLayout>

#include "stream-player/window/streaming_request_view.hpp"

namespace zyl::player {
namespace {

StreamingRequestFields draftFields(int available, int inputs) {
  return {StreamingRequestDirection::player, false, false, "", available, inputs};
}

}  // namespace

LocalPlayerDraft::LocalPlayerDraft(Setup setup, QWidget* parent)
    : QWidget(parent), setup_(std::move(setup)), inputs_(setup_.inputs) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new StreamingRequestView({setup_.name, "Local", "", setup_.profile, setup_.key},
                                   draftFields(setup_.available, inputs_),
                                   {[this](int inputs) { setInputs(inputs); },
                                    [this] { if (setup_.decide) setup_.decide(inputs_); },
                                    [this] { if (setup_.decide) setup_.decide(std::nullopt); }},
                                   this);
  layout->addWidget(view_);
}

void LocalPlayerDraft::setInputs(int inputs) {
  inputs_ = inputs;
  view_->present(draftFields(setup_.available, inputs_));
}

}  // namespace zyl::player
