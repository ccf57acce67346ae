/*
 * Runs the command validators over tables of documents and compares the outcome word of each with
 * the expected one. Rows start from a valid request and change it through small composable edits,
 * so that a refusal can be traced to the change named in the row. Local and internet commands have
 * separate tables because their rules differ, for instance on a command that is not text. The last
 * tests check that validation leaves its input alone and that a request built and encoded as a
 * player does is accepted on the other side.
 */
#include "smart-client/desktop/desktop_commands.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop_documents.hpp"

namespace {

namespace wire = zyl::smart::DesktopWire;
namespace docs = zyl::test::desktop;
using zyl::platform::Json;
using zyl::test::desktop::outcome;

using Edit = std::function<void(Json&)>;

// The document is taken by value, so the shared base requests stay intact however many rows edit
// them.
Json edited(Json document, const Edit& edit) {
  edit(document);
  return document;
}

// Replaces an existing member or adds a new one, which is how rows introduce stray keys. Only the
// pointer to the key is captured, so pass a literal or other text that outlives the edit; the
// value is held by copy.
Edit set(const char* key, Json value) {
  return [key, value](Json& document) { document[key] = value; };
}

// Erasing a key that is not there changes nothing, so a misspelt key would leave the row testing
// the unedited document.
Edit erase(const char* key) {
  return [key](Json& document) { document.erase(key); };
}

// Applies the edits in argument order, so when both touch the same key the second one stands. Both
// are captured by value and may be temporaries.
Edit both(Edit first, Edit second) {
  return [first, second](Json& document) {
    first(document);
    second(document);
  };
}

// Builds the smallest document accepted for a name by adding that command's own members to the
// envelope. A name with no branch here gets the bare envelope, which is complete for the extension
// and media queries and also serves for the unknown "launchGame". The name is wrapped in
// std::string because comparing two char pointers would compare addresses.
Json command(const char* name) {
  Json document = wire::envelope(name, "player-7");
  if (std::string(name) == "desktopCapabilities") document["registerDesktop"] = true;
  if (std::string(name) == "localRtcExchange") document["exchange"] = Json{{"kind", "offer"}};
  if (std::string(name) == "sessionStatus" || std::string(name) == "cancelSession")
    document["requestId"] = docs::kRequestId;
  if (std::string(name) == "stopSession") {
    document["sessionId"] = docs::kSessionId;
    document["authorizationGeneration"] = docs::kGeneration;
    // Fresh on each call, unlike the fixed ids around it, so two stop commands built here are not
    // equal documents.
    document["actionId"] = wire::nonce();
  }
  return document;
}

// One table row. `extras` is the mask of permitted extra scopes, where 4 is kInputScope and 0
// permits no input; `expected` is the word outcome() returns, and `name` only labels a failure.
struct Case {
  const char* name;
  Json document;
  std::uint16_t extras;
  bool windowsSignIn;
  const char* expected;
};

TEST(DesktopCommand, LocalCommands) {
  const Json request = docs::sessionRequest();
  // Video and input without audio, plus the flag: accepted only when the validator is called for
  // sign-in. The same document with windowsSignIn false is a row of its own and is invalid.
  const Json signIn = edited(request, both(set("scopes", docs::scopes(true, false, true)), set("windows_sign_in", true)));
  // Both members are set together because either one alone is refused, as two rows below show by
  // erasing one each.
  const Json smart = edited(request, both(set("localEngine", "smart"), set("smartMedia", docs::smartMedia())));
  const Json media{{"width", 1920}, {"height", 1080}, {"fps", 60}, {"bitrateMbps", 20}, {"fpsMode", "normal"},
                   {"codec", "hevc"}};
  // Several rows pin the order of checks. A foreign sourceId is unsupported, but with an empty
  // receiverName as well the answer is invalid_request, so malformed members come first. An
  // unknown command with a stray key stays unsupported, so the name is judged before the key set.
  // Limits are tested from both sides, as with a receiverName of 120 and 121 bytes. The "engine:"
  // prefix marks a refusal by the engine's media service, as for 61 fps.
  const std::vector<Case> cases = {
      {"capabilities", command("desktopCapabilities"), 0, false, "ok"},
      {"extensions", command("desktopExtensions"), 0, false, "ok"},
      {"media capabilities", command("desktopMediaCapabilities"), 0, false, "ok"},
      {"stream capabilities", command("desktopStreamCapabilities"), 0, false, "ok"},
      {"rtc exchange", command("localRtcExchange"), 0, false, "ok"},
      {"status", command("sessionStatus"), 0, false, "ok"},
      {"cancel", command("cancelSession"), 0, false, "ok"},
      {"stop", command("stopSession"), 0, false, "ok"},
      {"session request", request, 4, false, "ok"},
      {"session request with media", edited(request, set("media", media)), 4, false, "ok"},
      {"smart session request", smart, 4, false, "ok"},
      {"sign-in request", signIn, 4, true, "ok"},
      {"sign-in smart request", edited(signIn, both(set("localEngine", "smart"), set("smartMedia", docs::smartMedia()))),
       4, true, "ok"},

      {"registerDesktop false", edited(command("desktopCapabilities"), set("registerDesktop", false)), 0, false,
       "unsupported"},
      {"registerDesktop missing", edited(command("desktopCapabilities"), erase("registerDesktop")), 0, false,
       "invalid_request"},
      {"capabilities with an extra key", edited(command("desktopCapabilities"), set("verbose", true)), 0, false,
       "invalid_request"},
      {"extensions with an extra key", edited(command("desktopExtensions"), set("requestId", docs::kRequestId)), 0,
       false, "invalid_request"},
      {"exchange not an object", edited(command("localRtcExchange"), set("exchange", Json::array())), 0, false,
       "invalid_request"},
      {"unknown command", command("launchGame"), 0, false, "unsupported"},
      {"unknown command with a stray key", edited(command("launchGame"), set("extra", 1)), 0, false, "unsupported"},
      {"host product", edited(command("sessionStatus"), set("product", "ZYL Stream Host")), 0, false, "unsupported"},
      {"protocol revision 2", edited(command("sessionStatus"), set("protocolVersion", 2)), 0, false, "unsupported"},
      {"receiverId missing", edited(command("sessionStatus"), erase("receiverId")), 0, false, "invalid_request"},
      {"receiverId of 129 bytes", edited(command("sessionStatus"), set("receiverId", std::string(129, 'r'))), 0, false,
       "invalid_request"},
      {"command not text", edited(command("sessionStatus"), set("command", 7)), 0, false, "invalid_request"},
      {"requestId in upper case", edited(command("sessionStatus"), set("requestId", std::string(32, 'D'))), 0, false,
       "invalid_request"},
      {"actionId of 31 digits", edited(command("stopSession"), set("actionId", std::string(31, 'a'))), 0, false,
       "invalid_request"},
      {"stop without actionId", edited(command("stopSession"), erase("actionId")), 0, false, "invalid_request"},

      {"receiverName of 121 bytes", edited(request, set("receiverName", std::string(121, 'n'))), 4, false,
       "invalid_request"},
      {"receiverName of 120 bytes", edited(request, set("receiverName", std::string(120, 'n'))), 4, false, "ok"},
      {"another source", edited(request, set("sourceId", "display-2")), 4, false, "unsupported"},
      {"another source, bad name", edited(request, both(set("sourceId", "display-2"), set("receiverName", ""))), 4,
       false, "invalid_request"},
      {"input not permitted", request, 0, false, "unsupported"},
      {"video false", edited(request, set("scopes", docs::scopes(false, true, false))), 4, false, "unsupported"},
      {"scopes not an object", edited(request, set("scopes", "all")), 4, false, "invalid_request"},
      {"clientRequestId short", edited(request, set("clientRequestId", std::string(31, 'c'))), 4, false,
       "invalid_request"},
      {"media not valid", edited(request, set("media", edited(media, set("fps", 23)))), 4, false, "invalid_request"},
      {"media h264 at 1440p",
       edited(request, set("media", edited(media, both(set("codec", "h264"), set("width", 2560))))), 4, false,
       "invalid_request"},

      {"sign-in without its flag", edited(signIn, erase("windows_sign_in")), 4, true, "invalid_request"},
      {"sign-in flag false", edited(signIn, set("windows_sign_in", false)), 4, true, "invalid_request"},
      {"sign-in asking for audio", edited(signIn, set("scopes", docs::scopes(true, true, true))), 4, true,
       "invalid_request"},
      {"sign-in flag outside sign-in", signIn, 4, false, "invalid_request"},

      {"smartMedia without localEngine", edited(smart, erase("localEngine")), 4, false, "invalid_request"},
      {"localEngine without smartMedia", edited(smart, erase("smartMedia")), 4, false, "invalid_request"},
      {"localEngine native", edited(smart, set("localEngine", "native")), 4, false, "invalid_request"},
      {"smart without audio", edited(smart, set("scopes", docs::scopes(true, false, true))), 4, false,
       "invalid_request"},
      {"smart media the engine refuses", edited(smart, set("smartMedia", docs::smartMedia(1920, 1080, 61))), 4, false,
       "engine:invalid_contract"},
      {"smart media not an object", edited(smart, set("smartMedia", 1)), 4, false, "invalid_request"},
  };
  // outcome() turns the expected exceptions into text, so a row that is refused differently fails
  // by name and the remaining rows still run.
  for (const auto& c : cases)
    EXPECT_EQ(outcome([&] { wire::command(c.document, c.extras, c.windowsSignIn); }), c.expected) << c.name;
}

TEST(DesktopCommand, InternetCommands) {
  const Json request = docs::internetSessionRequest();
  // The identity the session already has. It is passed beside every document, and a request whose
  // own "rtc" differs, such as one with transport_epoch 2, is invalid.
  const Json rtc = docs::rtcIdentity();
  // Device mask and scopes have to change together: no devices goes with scopes requested without
  // the input permission. The row setting the mask back to 3 while extras is 0 shows the mismatch
  // being refused.
  const Json inputless = edited(request, both(set("inputDevices", 0), set("scopes", wire::requestedScopes(true, 0))));
  // The request describes its media twice and the two must agree: 20 against 21 Mbps or h264
  // against hevc is invalid, while codec "auto" leaves the codec uncompared. With input permitted
  // a device mask of 3 passes, but 0 and 8 do not. A missing or non-text command is unsupported
  // here, whereas the local table expects invalid_request for non-text.
  const std::vector<Case> cases = {
      {"session request", request, 4, false, "ok"},
      {"session request without input", inputless, 0, false, "ok"},
      {"auto codec: internet codec not compared",
       edited(request, set("media", {{"width", 1920}, {"height", 1080}, {"fps", 60}, {"bitrateMbps", 20},
                                     {"fpsMode", "normal"}, {"codec", "auto"}})),
       4, false, "ok"},
      {"session request naming its stream intent",
       edited(request, set("streamIntentId", "31393d92-3370-4a79-9793-1631584d0424")), 4, false, "ok"},
      {"status", command("sessionStatus"), 4, false, "ok"},
      {"status with a stray key", edited(command("sessionStatus"), set("rtc", rtc)), 4, false, "invalid_request"},
      {"stop", command("stopSession"), 4, false, "ok"},

      {"inputs while input is not permitted", edited(inputless, set("inputDevices", 3)), 0, false, "invalid_request"},
      {"no inputs while input is permitted", edited(request, set("inputDevices", 0)), 4, false, "invalid_request"},
      {"inputs 8", edited(request, set("inputDevices", 8)), 4, false, "invalid_request"},
      {"audio false", edited(request, set("scopes", docs::scopes(true, false, true))), 4, false, "invalid_request"},
      {"local engine", edited(request, both(set("localEngine", "smart"), set("smartMedia", docs::smartMedia()))), 4,
       false, "invalid_request"},
      {"another identity",
       edited(request, set("rtc", edited(rtc, set("transport_epoch", 2)))), 4, false, "invalid_request"},
      {"bitrate off by one", edited(request, set("internetMedia", docs::smartMedia(1920, 1080, 60, 21))), 4, false,
       "invalid_request"},
      {"other codec", edited(request, set("internetMedia", docs::smartMedia(1920, 1080, 60, 20, "hevc"))), 4, false,
       "invalid_request"},
      {"internet media the engine refuses",
       edited(request, set("internetMedia", edited(docs::smartMedia(), set("chroma", "444")))), 4, false,
       "engine:invalid_contract"},
      {"stream intent in capitals",
       edited(request, set("streamIntentId", "31393D92-3370-4A79-9793-1631584D0424")), 4, false, "invalid_request"},
      {"stream intent without dashes",
       edited(request, set("streamIntentId", "31393d9233704a7997931631584d0424")), 4, false, "invalid_request"},
      {"stream intent not text", edited(request, set("streamIntentId", 7)), 4, false, "invalid_request"},
      {"media missing", edited(request, erase("media")), 4, false, "invalid_request"},
      {"no command", edited(request, erase("command")), 4, false, "unsupported"},
      {"capabilities over the internet", command("desktopCapabilities"), 4, false, "unsupported"},
      {"command not text", edited(request, set("command", 1)), 4, false, "unsupported"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(outcome([&] { wire::internetCommand(c.document, rtc, c.extras); }), c.expected) << c.name;

  // The identity the host holds is checked by the engine too.
  const Json badIdentity = edited(rtc, set("stack", "webrtc"));
  // The same bad identity is placed in the request and passed as the session's, so the equality
  // check is satisfied and the engine's own refusal is what surfaces.
  EXPECT_EQ(outcome([&] { wire::internetCommand(edited(request, set("rtc", badIdentity)), badIdentity, 4); }),
            "engine:invalid_contract");
}

TEST(DesktopCommand, ValidatorsLeaveTheDocumentUnchanged) {
  const Json request = docs::internetSessionRequest();
  // A full copy taken before the call, so any member removed or rewritten during validation would
  // show in the comparison.
  const Json before = request;
  wire::internetCommand(request, docs::rtcIdentity(), 4);
  EXPECT_EQ(request, before);
}

TEST(DesktopCommand, PlayerBuiltRequestPassesTheHostsCheck) {
  // The same mask is used to build the scopes and to check them, once without and once with input;
  // a request made for one mask is not promised to pass under the other.
  for (const std::uint16_t extras : {std::uint16_t{0}, wire::kInputScope}) {
    Json request = wire::envelope("requestSession", "player-7");
    request["receiverName"] = "Laptop";
    request["clientRequestId"] = wire::nonce();
    request["sourceId"] = "default";
    request["sourceGeneration"] = wire::nonce();
    request["scopes"] = wire::requestedScopes(true, extras);
    // Goes through bytes as a sent request would, so the check sees parsed values, and the request
    // is also shown to fit the 16384-byte limit in both directions.
    const Json sent = wire::object(wire::encode(request, wire::limit), wire::limit);
    EXPECT_EQ(outcome([&] { wire::command(sent, extras, false); }), "ok") << extras;
  }
  // 0xFFFB is every bit except 4, the input bit, so input stays off although all other bits are
  // set. With the first argument false audio is off too, leaving video alone.
  EXPECT_EQ(wire::requestedScopes(false, 0xFFFB), docs::scopes(true, false, false));
}

}  // namespace
