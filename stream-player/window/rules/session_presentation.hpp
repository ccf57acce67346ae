#pragma once
// What a session window shows, from its session window state alone plus
// whether the workspace is in review, whether the desktop sessions hold a
// context and extensions for the computer: the state card, the content in
// front of the black fill, whether the input surface lies over the video,
// the status strip and the toolbar's changing texts. Derived on every
// redraw; looked-up texts are looked up here.
#include <string>
#include <vector>

#include "stream-player/model/review_session_state.hpp"
#include "stream-player/window/rules/player_tokens.hpp"

namespace zyl::player {

class PlayerWorkspace;

enum class SessionContent { card, video, empty };

struct SessionCard {
  std::string icon;
  PlayerToken iconColor = PlayerToken::accent;
  std::string title;   // empty for a running session outside review
  std::string detail;  // likewise
  bool reviewNote = false;    // "Pratinjau lokal · …" below the detail
  bool chooseSource = false;  // the "Pilih sumber" button
  friend bool operator==(const SessionCard&, const SessionCard&) = default;
};

struct SessionPresentation {
  static SessionPresentation of(const ReviewSession& session, bool review, bool hasContext, bool hasFeatures,
                                const std::string& computerName);

  // "Dijeda" while paused, else the gate's text.
  static std::string statusWord(const ReviewSession& session);
  static constexpr const char* kReviewNote = "Pratinjau lokal · Tidak ada frame atau input remote";
  static constexpr const char* kChooseSource = "Pilih sumber";

  SessionContent content = SessionContent::empty;
  SessionCard card;  // what the card shows when it is the content
  bool captureView = false;
  bool toolbarBottom = false;
  std::string status;     // the strip's right side
  std::string inputText;  // the strip's left side
  std::string reviewNote;    // looked up
  std::string chooseSource;  // looked up

  // The toolbar's texts and states.
  std::string pauseTitle;
  std::string pauseIcon;
  std::string stopTitle;  // looked up
  std::string captureTitle;
  bool captureEnabled = false;
  std::string releaseTitle;  // looked up
  std::string fullscreenTitle;  // looked up
  std::string toolbarPlacement;  // the session menu's first item
  std::string settingsTitle;     // looked up
  std::string compactTitle;
  std::string compactIcon;
};

// Which parts of the toolbar a width shows.
struct SessionToolbarLayout {
  static SessionToolbarLayout of(int width, bool compact);
  static constexpr int kToolsRowWidth = 1000;

  bool switchMenu = false;
  bool toolsInFirstRow = false;
  bool toolsRow = false;  // a second row holding the tools alone
  int maxWidth = 1100;
  friend bool operator==(const SessionToolbarLayout&, const SessionToolbarLayout&) = default;
};

// One item of the computer switch menu; an empty id is the computer list.
struct SessionSwitchItem {
  std::string title;
  std::string id;
  friend bool operator==(const SessionSwitchItem&, const SessionSwitchItem&) = default;
};
// The computers that have a session window, in list order, each as
// "<name> · <status word>", then "Daftar komputer" (looked up).
std::vector<SessionSwitchItem> sessionSwitchItems(const PlayerWorkspace& workspace);

}  // namespace zyl::player
