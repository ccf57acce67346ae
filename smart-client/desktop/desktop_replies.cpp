/*
 * Checks the documents that hosts and receivers answer with, throwing at the first breach. lease()
 * holds the rules for a session grant and accepts exactly grantKeys() once the smart members are
 * removed; internetLease() and callback() therefore check their own extra members, strip them from
 * a copy and pass the rest on to it. The two lease functions return the granted scope mask.
 * busyReply() is the one check that can answer false, meaning the document is of another kind.
 */
#include "smart-client/desktop/desktop_replies.hpp"

#include <algorithm>
#include <array>

#include "smart-client/bridge/smart_json.hpp"

namespace zyl::smart::DesktopWire {

namespace {

[[noreturn]] void invalid() { throw Failure::invalid(); }

void require(bool condition) {
  if (!condition) invalid();
}

KeySet withHeader(std::initializer_list<const char*> others) {
  KeySet keys{"product", "protocolVersion", "desktopVersion", "status"};
  keys.insert(others.begin(), others.end());
  return keys;
}

KeySet withGrantKeys(std::initializer_list<const char*> others) {
  // Works on a copy, as grantKeys() hands out one shared set.
  KeySet keys = grantKeys();
  keys.insert(others.begin(), others.end());
  return keys;
}

bool withoutSession(std::string_view status) {
  return status == "pending" || status == "denied" || status == "cancelled" || status == "expired";
}

// The canonical decimal text of an unsigned 64-bit number: digits only, no
// leading zero but in "0" itself, at most 2^64 - 1.
std::optional<std::uint64_t> canonicalDecimal(std::string_view text) {
  constexpr std::string_view kLargest = "18446744073709551615";
  if (text.empty() || text.size() > kLargest.size()) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  if (text.size() > 1 && text.front() == '0') return std::nullopt;
  // At equal length, text order is numeric order, so 18446744073709551616 is refused here and the
  // loop below cannot overflow.
  if (text.size() == kLargest.size() && text > kLargest) return std::nullopt;
  std::uint64_t value = 0;
  for (const char digit : text) value = value * 10 + static_cast<std::uint64_t>(digit - '0');
  return value;
}

Json without(const Json& document, std::initializer_list<const char*> keys) {
  Json copy = document;
  for (const char* key : keys) copy.erase(key);
  return copy;
}

}  // namespace

const KeySet& states() {
  static const KeySet names{"pending", "approved", "denied", "cancelled", "expired", "revoked", "failed", "stopped"};
  return names;
}

const KeySet& grantKeys() {
  static const KeySet names{"product",   "protocolVersion", "desktopVersion",          "status",
                            "hostId",    "clientRequestId", "requestId",               "sessionId",
                            "authorizationGeneration",      "transportToken",          "enginePort",
                            "expiresInMs", "grantedScopes", "source"};
  return names;
}

void capabilities(const Json& document) {
  static const KeySet kKeys = withHeader({"hostId", "desktopConsentRequired", "busy", "sources"});
  version(document, kHostProduct);
  keys(document, kKeys);
  // A status other than ok counts as unsupported here, whereas mediaCapabilities() calls it
  // invalid.
  if (text(document, "status", 128) != "ok") throw Failure::unsupported();
  if (boolean(document, "desktopConsentRequired")) throw Failure::unsupported();
  text(document, "hostId", 128);
  boolean(document, "busy");
  // nlohmann's const operator[] requires the key to exist, so the key check has to stay above this
  // line.
  const Json& sources = document["sources"];
  // The size is tested before sources[0] is touched, because indexing an empty const array is
  // undefined.
  if (!sources.is_array() || sources.size() != 1 || !sources[0].is_object()) throw Failure::unsupported();
  source(sources[0]);
}

void mediaCapabilities(const Json& document) {
  static const KeySet kKeys = withHeader({"hostId", "maxWidth", "maxHeight", "maxFps", "maxBitrateMbps"});
  version(document, kHostProduct);
  keys(document, kKeys);
  require(text(document, "status", 128) == "ok");
  text(document, "hostId", 128);
  integer(document, "maxWidth", 2, 3840);
  integer(document, "maxHeight", 2, 2160);
  // The limit is 240 although a profile may hold up to 1000; the other three ranges are those of
  // DesktopMediaProfile.
  integer(document, "maxFps", 24, 240);
  integer(document, "maxBitrateMbps", 3, 100);
}

// A false result lets the caller read the document as something else, and a requestId always gives
// false. Once the status is busy the choice is made, and a wrong version or an additional key
// throws.
bool busyReply(const Json& document) {
  static const KeySet kKeys = withHeader({});
  if (!document.is_object() || document.empty() || document.contains("requestId")) return false;
  const auto status = document.find("status");
  if (status == document.end() || !status->is_string() || *status != "busy") return false;
  version(document, kHostProduct);
  keys(document, kKeys);
  return true;
}

std::uint16_t lease(const Json& document, std::uint16_t allowedExtras, bool windowsSignIn) {
  const bool smart = document.is_object() && (document.contains("localEngine") || document.contains("smartMedia"));
  if (smart) {
    require(text(document, "localEngine", 128) == "smart");
    ZYLSmartJSON::checked(Json{{"op", "media"}, {"media", dictionary(document, "smartMedia")}});
  }
  // Only a smart lease is copied. Both operands below are const lvalues, so grant refers to local
  // or to document without a further copy, and local must live as long as grant is used.
  const Json local = smart ? without(document, {"localEngine", "smartMedia"}) : Json();
  const Json& grant = smart ? local : document;

  version(grant, kHostProduct);
  keys(grant, grantKeys());
  const std::string status = text(grant, "status", 128);
  // windows_unlocked is not among states(), so outside sign-in mode it is refused like an unknown
  // status.
  require(states().contains(status) || (windowsSignIn && status == "windows_unlocked"));
  text(grant, "hostId", 128);
  id(grant, "clientRequestId");
  id(grant, "requestId");
  // An empty sessionId is how a grant without a session is written; the rules below hang on this
  // flag.
  const bool session = !id(grant, "sessionId", true).empty();
  const bool generation = !id(grant, "authorizationGeneration", true).empty();
  const auto token = canonicalDecimal(text(grant, "transportToken", 20));
  require(token.has_value());

  // Pending, denied, cancelled and expired exclude a session, and approved demands one. Revoked,
  // failed and stopped may come with or without it.
  if (session) require(!withoutSession(status));
  // Session id, generation and a non-zero token stand or fall together: with an empty sessionId
  // the generation must be empty and the token "0".
  require(generation == session);
  require((*token != 0) == session);
  if (status == "approved") require(session);

  integer(grant, "enginePort", 1, 65535);
  integer(grant, "expiresInMs", 0, 60000);
  const std::uint16_t mask = scope(dictionary(grant, "grantedScopes"), session, allowedExtras);
  // In sign-in mode a session must grant exactly video and input, and windows_unlocked is accepted
  // only with a session.
  if (windowsSignIn) require(session ? mask == (kVideoScope | kInputScope) : status != "windows_unlocked");
  source(dictionary(grant, "source"));
  return mask;
}

std::uint16_t internetLease(const Json& document, const Json& rtc, const Json& media, std::uint16_t extras) {
  static const KeySet kKeys = withGrantKeys({"rtc", "internetMedia", "inputDevices"});
  keys(document, kKeys);
  const std::int64_t inputs = integer(document, "inputDevices", 0, 7);
  // Zero devices pass even when input is permitted, unlike in internetCommand(): a lease may grant
  // less than was requested.
  require(inputs == 0 || (extras & kInputScope) != 0);
  // With a session, the input scope must match the devices: 3 needs input true, 0 needs input
  // false. Without one this comparison is skipped and lease() alone judges the scopes.
  if (!text(document, "sessionId", 128, true).empty()) {
    const Json& granted = dictionary(document, "grantedScopes");
    const auto input = granted.find("input");
    require(input != granted.end() && input->is_boolean() && input->get<bool>() == (inputs != 0));
  }
  require(rtc.is_object() && dictionary(document, "rtc") == rtc);
  require(media.is_object() && dictionary(document, "internetMedia") == media);
  // Both documents have been found equal to the lease's copies, so one engine check each covers
  // either side.
  ZYLSmartJSON::checked(Json{{"op", "rtc_identity"}, {"rtc", rtc}});
  ZYLSmartJSON::checked(Json{{"op", "media"}, {"media", media}});
  return lease(without(document, {"rtc", "internetMedia", "inputDevices"}), extras, false);
}

void callback(const Json& document, std::uint16_t allowedExtras) {
  static const KeySet kKeys = withGrantKeys({"hostAddress", "hostPlatform"});
  keys(document, kKeys);
  const std::string platform = text(document, "hostPlatform", 128);
  if (platform != "windows" && platform != "macos" && platform != "linux") throw Failure::unsupported();
  text(document, "hostAddress", 255);
  lease(without(document, {"hostAddress", "hostPlatform"}), allowedExtras, false);
  // lease() accepts any known status, so approval is demanded separately. Since lease() ties
  // approved to a session, an accepted callback has a session id, a generation and a non-zero
  // token.
  require(document["status"] == "approved");
}

void receiverInfo(const Json& document) {
  static const KeySet kKeys = withHeader({"receiverId"});
  // The receiver sends this one, so the header must carry the receiver's product and not the
  // host's.
  version(document, kReceiverProduct);
  keys(document, kKeys);
  if (text(document, "status", 128) != "ready") throw Failure::unsupported();
  text(document, "receiverId", 128);
}

void ack(const Json& document) {
  static const KeySet kKeys = withHeader({"sessionId", "authorizationGeneration"});
  version(document, kReceiverProduct);
  keys(document, kKeys);
  require(text(document, "status", 128) == "accepted");
  // Read without the flag that lets lease() accept an empty id, as an acknowledgement must name
  // its session.
  id(document, "sessionId");
  id(document, "authorizationGeneration");
}

}  // namespace zyl::smart::DesktopWire
