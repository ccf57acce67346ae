// Input through XTest: keys by X keycode (evdev code + 8 where the server's
// key names confirm an evdev keymap, else found by keysym), pointer motion
// and buttons, the wheel as buttons 4 to 7, and text by binding each
// character's keysym to a keycode that has none.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <linux/input-event-codes.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "platform/display/x_connection.hpp"
#include "platform/input/impl/key_table.hpp"
#include "platform/input/impl/session_lock.hpp"
#include "platform/input/input_sink.hpp"

namespace zyl::platform {
namespace {

constexpr int kPixelsPerClick = 120;
// One event scrolls at most this many clicks: a peer's single wheel value
// must not keep the sink (and its caller) busy flooding the server.
constexpr std::int64_t kMaxClicksPerEvent = 100;

// Decodes UTF-8 that has already been checked; a broken sequence reads as U+FFFD.
std::vector<char32_t> codePoints(std::string_view text) {
  std::vector<char32_t> points;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at + length > text.size()) {
      points.push_back(0xFFFD);
      ++at;
      continue;
    }
    char32_t point = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) point = (point << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    points.push_back(point);
    at += length;
  }
  return points;
}

// Latin-1 keysyms are the code points themselves; the rest of Unicode has
// keysyms 0x1000000 + code point.
KeySym keysymFor(char32_t point) {
  if (point == '\n' || point == '\r') return XK_Return;
  if (point == '\t') return XK_Tab;
  if ((point >= 0x20 && point <= 0x7E) || (point >= 0xA0 && point <= 0xFF)) return point;
  if (point < 0x20 || (point >= 0x7F && point < 0xA0)) return NoSymbol;
  return 0x01000000 | point;
}

std::optional<unsigned> xButton(int button) {
  switch (button) {
    case 0: return 1;
    case 1: return 3;
    case 2: return 2;
    case 3: return 8;
    case 4: return 9;
    default: return std::nullopt;
  }
}

class XTestInputSink final : public InputSink {
 public:
  explicit XTestInputSink(std::string name) : name_(std::move(name)) {}
  ~XTestInputSink() override {
    std::lock_guard guard(lock_);
    restoreTextKeys();
  }

  bool trusted() override {
    std::lock_guard guard(lock_);
    return connect() && xtest_;
  }

  bool consoleAvailable() override {
    {
      std::lock_guard guard(lock_);
      if (!connect()) return false;
    }
    // Asked outside the sink's lock: events keep flowing while logind answers.
    return !sessionLock_.locked();
  }

  std::optional<InputPoint> cursorPosition() override {
    std::lock_guard guard(lock_);
    if (!connect()) return std::nullopt;
    ::Display* display = connection_->get();
    ::Window root = None;
    ::Window child = None;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned mask = 0;
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX, &windowY, &mask) ||
        connection_->broken()) {
      return std::nullopt;
    }
    return InputPoint{static_cast<double>(rootX), static_cast<double>(rootY)};
  }

  bool postKey(std::uint16_t keyCode, bool down) override {
    std::lock_guard guard(lock_);
    if (!injecting()) return false;
    const auto keycode = keycodeFor(keyCode);
    if (!keycode) return false;
    XTestFakeKeyEvent(connection_->get(), *keycode, down ? True : False, CurrentTime);
    return synced();
  }

  bool postText(std::string_view text) override {
    std::lock_guard guard(lock_);
    if (!injecting()) return false;
    ::Display* display = connection_->get();
    for (const char32_t point : codePoints(text)) {
      const KeySym keysym = keysymFor(point);
      if (keysym == NoSymbol) continue;
      const auto keycode = textKey(keysym);
      if (!keycode) return false;
      XTestFakeKeyEvent(display, *keycode, True, CurrentTime);
      XTestFakeKeyEvent(display, *keycode, False, CurrentTime);
    }
    return synced();
  }

  bool postMouse(MouseEventType type, InputPoint point, int button) override {
    std::lock_guard guard(lock_);
    if (!injecting()) return false;
    const bool press = type == MouseEventType::leftDown || type == MouseEventType::rightDown ||
                       type == MouseEventType::otherDown;
    const bool release = type == MouseEventType::leftUp || type == MouseEventType::rightUp ||
                         type == MouseEventType::otherUp;
    const auto mapped = xButton(button);
    if ((press || release) && !mapped) return false;
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return false;
    ::Display* display = connection_->get();
    XTestFakeMotionEvent(display, -1, static_cast<int>(std::lround(point.x)), static_cast<int>(std::lround(point.y)),
                         CurrentTime);
    if (press || release) XTestFakeButtonEvent(display, *mapped, press ? True : False, CurrentTime);
    return synced();
  }

  bool postScrollPixels(std::int32_t vertical) override {
    std::lock_guard guard(lock_);
    if (!injecting()) return false;
    // Core X has no pixel scrolling: whole clicks of 120, the rest kept;
    // beyond the bound the excess is dropped, not carried.
    const std::int64_t total = std::int64_t{pixelRemainder_} + vertical;
    std::int64_t clicks = total / kPixelsPerClick;
    if (clicks > kMaxClicksPerEvent || clicks < -kMaxClicksPerEvent) {
      clicks = std::clamp(clicks, -kMaxClicksPerEvent, kMaxClicksPerEvent);
      pixelRemainder_ = 0;
    } else {
      pixelRemainder_ = static_cast<std::int32_t>(total - clicks * kPixelsPerClick);
    }
    click(clicks > 0 ? 4 : 5, static_cast<int>(std::llabs(clicks)));
    return synced();
  }

  bool postScrollLines(std::int32_t vertical, std::int32_t horizontal) override {
    std::lock_guard guard(lock_);
    if (!injecting()) return false;
    click(vertical > 0 ? 4 : 5, boundedClicks(vertical));
    click(horizontal > 0 ? 6 : 7, boundedClicks(horizontal));
    return synced();
  }

 private:
  // With lock_ held: a usable connection, made again after a lost one.
  bool connect() {
    if (connection_ && !connection_->broken()) return true;
    connection_.reset();
    textKeys_.clear();
    bound_.clear();
    connection_ = XConnection::open(name_);
    if (!connection_) return false;
    int event = 0, error = 0, major = 0, minor = 0;
    xtest_ = XTestQueryExtension(connection_->get(), &event, &error, &major, &minor);
    evdevKeycodes_ = keymapIsEvdev();
    findSpareKeys();
    return true;
  }

  // With lock_ held: a connection that can inject.
  bool injecting() { return connect() && xtest_; }

  bool synced() {
    XSync(connection_->get(), False);
    return !connection_->broken();
  }

  static int boundedClicks(std::int32_t lines) {
    return static_cast<int>(std::min<std::int64_t>(std::llabs(lines), kMaxClicksPerEvent));
  }

  void click(unsigned button, int count) {
    for (int i = 0; i < count; ++i) {
      XTestFakeButtonEvent(connection_->get(), button, True, CurrentTime);
      XTestFakeButtonEvent(connection_->get(), button, False, CurrentTime);
    }
  }

  // Whether keycodes are evdev codes + 8, judged by the names the server
  // gives a few keys.
  bool keymapIsEvdev() {
    ::Display* display = connection_->get();
    std::unique_ptr<XkbDescRec, void (*)(XkbDescPtr)> xkb(XkbGetMap(display, 0, XkbUseCoreKbd),
                                                          [](XkbDescPtr d) { XkbFreeKeyboard(d, 0, True); });
    if (!xkb || XkbGetNames(display, XkbKeyNamesMask, xkb.get()) != Success || !xkb->names) return false;
    const std::pair<int, const char*> references[] = {
        {KEY_A, "AC01"}, {KEY_ESC, "ESC"}, {KEY_SPACE, "SPCE"}, {KEY_ENTER, "RTRN"}};
    for (const auto& [code, name] : references) {
      const int keycode = code + 8;
      if (keycode < xkb->min_key_code || keycode > xkb->max_key_code) return false;
      if (std::strncmp(xkb->names->keys[keycode].name, name, XkbKeyNameLength) != 0) return false;
    }
    return true;
  }

  std::optional<KeyCode> keycodeFor(std::uint16_t virtualKey) {
    const auto key = keys::find(virtualKey);
    if (!key) return std::nullopt;
    if (evdevKeycodes_) return static_cast<KeyCode>(key->evdev + 8);
    const KeyCode found = XKeysymToKeycode(connection_->get(), key->keysym);
    if (found == 0) return std::nullopt;
    return found;
  }

  // Keycodes without any keysym: where text characters get bound.
  void findSpareKeys() {
    ::Display* display = connection_->get();
    int minimum = 0, maximum = 0;
    XDisplayKeycodes(display, &minimum, &maximum);
    int perKeycode = 0;
    std::unique_ptr<KeySym, int (*)(void*)> map(
        XGetKeyboardMapping(display, static_cast<KeyCode>(minimum), maximum - minimum + 1, &perKeycode), XFree);
    if (!map) return;
    for (int keycode = minimum; keycode <= maximum; ++keycode) {
      const KeySym* symbols = map.get() + static_cast<std::ptrdiff_t>(keycode - minimum) * perKeycode;
      if (std::all_of(symbols, symbols + perKeycode, [](KeySym symbol) { return symbol == NoSymbol; })) {
        textKeys_.push_back(static_cast<KeyCode>(keycode));
      }
    }
  }

  // A spare keycode carrying `keysym` on both levels (so a held Shift does
  // not change it). Keycodes are reused least recently bound first, so a
  // client still reading earlier keys sees their binding for as long as
  // possible; bindings are undone when the sink goes.
  std::optional<KeyCode> textKey(KeySym keysym) {
    if (const auto found = bound_.find(keysym); found != bound_.end()) return found->second;
    if (textKeys_.empty()) return std::nullopt;
    const KeyCode keycode = textKeys_.front();
    textKeys_.pop_front();
    textKeys_.push_back(keycode);
    std::erase_if(bound_, [keycode](const auto& binding) { return binding.second == keycode; });
    KeySym symbols[2] = {keysym, keysym};
    XChangeKeyboardMapping(connection_->get(), keycode, 2, symbols, 1);
    XSync(connection_->get(), False);
    bound_[keysym] = keycode;
    return keycode;
  }

  void restoreTextKeys() {
    if (!connection_ || connection_->broken() || bound_.empty()) return;
    for (const auto& [keysym, keycode] : bound_) {
      KeySym none = NoSymbol;
      XChangeKeyboardMapping(connection_->get(), keycode, 1, &none, 1);
    }
    XSync(connection_->get(), False);
    bound_.clear();
  }

  const std::string name_;
  input::SessionLockCache sessionLock_;
  std::mutex lock_;
  std::unique_ptr<XConnection> connection_;
  bool xtest_ = false;
  bool evdevKeycodes_ = false;
  std::deque<KeyCode> textKeys_;
  std::map<KeySym, KeyCode> bound_;
  std::int32_t pixelRemainder_ = 0;
};

}  // namespace

std::unique_ptr<InputSink> makeXTestInputSink(const std::string& displayName) {
  return std::make_unique<XTestInputSink>(displayName);
}

namespace {

// The questions asked of the session every few seconds share one connection
// rather than opening and closing one each time on whatever thread asks.
InputSink& sessionProbe() {
  static const std::unique_ptr<InputSink> sink = makeXTestInputSink();
  return *sink;
}

}  // namespace

bool consoleSessionAvailable() { return sessionProbe().consoleAvailable(); }

bool inputInjectionTrusted() { return sessionProbe().trusted(); }

}  // namespace zyl::platform
