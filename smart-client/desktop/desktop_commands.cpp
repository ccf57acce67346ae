/*
 * Checks a command member by member and throws at the first breach. command() gathers the keys
 * permitted for the command's name while it checks the values, and compares the whole document
 * with that set at the end, so a newly accepted member must also be inserted there.
 * internetCommand() checks what only the internet form carries, strips those members from a copy
 * and hands the rest to command(), so both routes share the local rules.
 */
#include "smart-client/desktop/desktop_commands.hpp"

#include "smart-bridge/records/validators.hpp"
#include "smart-client/bridge/smart_json.hpp"
#include "smart-client/desktop/desktop_media_profile.hpp"

namespace zyl::smart::DesktopWire {

namespace {

[[noreturn]] void invalid() { throw Failure::invalid(); }

void require(bool condition) {
  if (!condition) invalid();
}

void sessionRequest(const Json& document, KeySet& allowed, std::uint16_t allowedExtras, bool windowsSignIn) {
  allowed.insert({"receiverName", "clientRequestId", "sourceId", "sourceGeneration", "scopes"});
  text(document, "receiverName", 120);
  id(document, "clientRequestId");
  id(document, "sourceGeneration");
  if (text(document, "sourceId", 128) != "default") throw Failure::unsupported();
  const std::uint16_t mask = scope(dictionary(document, "scopes"), true, allowedExtras);
  if (windowsSignIn) {
    allowed.insert("windows_sign_in");
    // The flag must be true, not merely present, and the mask must equal video plus input: adding
    // audio or leaving out input fails.
    require(boolean(document, "windows_sign_in") && mask == (kVideoScope | kInputScope));
  }
  if (document.contains("media")) {
    allowed.insert("media");
    // The temporary is built only for its constructor, which throws unless the profile is valid.
    DesktopMediaProfile(dictionary(document, "media"));
  }
  // Either member alone enters this branch, where both are checked, so the pair has to travel
  // together.
  if (document.contains("localEngine") || document.contains("smartMedia")) {
    allowed.insert({"localEngine", "smartMedia"});
    require(text(document, "localEngine", 128) == "smart");
    // Smart media carries audio, except at the Windows sign-in screen.
    require(((mask & kAudioScope) != 0) == !windowsSignIn);
    ZYLSmartJSON::checked(Json{{"op", "media"}, {"media", dictionary(document, "smartMedia")}});
  }
}

bool isInternetCommand(const Json& name) {
  return name.is_string() && (name == "requestSession" || name == "sessionStatus" || name == "cancelSession" ||
                              name == "stopSession");
}

}  // namespace

void command(const Json& document, std::uint16_t allowedExtras, bool windowsSignIn) {
  version(document, kReceiverProduct);
  text(document, "receiverId", 128);
  KeySet allowed{"product", "protocolVersion", "desktopVersion", "command", "receiverId"};
  const std::string name = text(document, "command", 128);
  // These three carry nothing beyond the base keys; the empty branch only keeps them out of the
  // unsupported case below.
  if (name == "desktopExtensions" || name == "desktopMediaCapabilities" || name == "desktopStreamCapabilities") {
  } else if (name == "localRtcExchange") {
    allowed.insert("exchange");
    dictionary(document, "exchange");
  } else if (name == "desktopCapabilities") {
    allowed.insert("registerDesktop");
    if (!boolean(document, "registerDesktop")) throw Failure::unsupported();
  } else if (name == "requestSession") {
    sessionRequest(document, allowed, allowedExtras, windowsSignIn);
  } else if (name == "sessionStatus" || name == "cancelSession") {
    allowed.insert("requestId");
    id(document, "requestId");
  } else if (name == "stopSession") {
    allowed.insert({"sessionId", "authorizationGeneration", "actionId"});
    id(document, "sessionId");
    id(document, "authorizationGeneration");
    id(document, "actionId");
  } else {
    throw Failure::unsupported();
  }
  keys(document, allowed);
}

void internetCommand(const Json& document, const Json& rtc, std::uint16_t extras) {
  if (!document.is_object()) throw Failure::unsupported();
  const auto name = document.find("command");
  if (name == document.end() || !isInternetCommand(*name)) throw Failure::unsupported();
  // The other three commands have no internet-only members, so command() judges them unstripped
  // and its key check refuses an extra such as rtc.
  if (*name != "requestSession") {
    command(document, extras, false);
    return;
  }

  const bool inputPermitted = (extras & kInputScope) != 0;
  require((integer(document, "inputDevices", 0, 7) != 0) == inputPermitted);
  // Refused here because the final command() call would accept the pair as a local smart request.
  require(!document.contains("localEngine") && !document.contains("smartMedia"));
  require(rtc.is_object() && dictionary(document, "rtc") == rtc);
  require(dictionary(document, "scopes") == requestedScopes(true, extras));
  // The document's own rtc is known to equal this one by now, so one engine check covers both.
  ZYLSmartJSON::checked(Json{{"op", "rtc_identity"}, {"rtc", rtc}});
  const Json& internetMedia = dictionary(document, "internetMedia");
  const DesktopMediaProfile profile(dictionary(document, "media"));
  ZYLSmartJSON::checked(Json{{"op", "media"}, {"media", internetMedia}});

  // The range is left open because equality with the checked profile is the real bound: a width of
  // 5000 passes integer() and then fails the comparison, as a profile ends at 3840.
  constexpr std::int64_t kAny = INT64_MAX;
  require(integer(internetMedia, "width", -kAny, kAny) == profile.width);
  require(integer(internetMedia, "height", -kAny, kAny) == profile.height);
  require(integer(internetMedia, "fps", -kAny, kAny) == profile.fps);
  require(integer(internetMedia, "bitrate_mbps", -kAny, kAny) == profile.bitrateMbps);
  require(text(internetMedia, "fps_mode", 128) == profile.fpsMode);
  // With auto the profile names no codec, so internetMedia may carry whichever one the engine's
  // media check accepted.
  if (profile.codec != "auto") require(text(internetMedia, "codec", 128) == profile.codec);

  // A request may name the stream intent the host approved beforehand, by
  // the id the backend gave it: a lower-case UUID.
  if (document.contains("streamIntentId")) {
    const Json& intent = document.at("streamIntentId");
    require(intent.is_string() && internet::uuid(intent.get_ref<const std::string&>()));
  }

  Json local = document;
  // command() does not know these four keys and would refuse them.
  for (const char* key : {"rtc", "internetMedia", "inputDevices", "streamIntentId"}) local.erase(key);
  command(local, extras, false);
}

Json requestedScopes(bool audio, std::uint16_t extras) {
  return Json{{"video", true}, {"audio", audio}, {"input", (extras & kInputScope) != 0}};
}

}  // namespace zyl::smart::DesktopWire
