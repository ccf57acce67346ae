/*
 * Keeps an approved desktop session as a lease file and decides later whether that approval still
 * holds. publish() checks the record and writes it as JSON under a name made from its generation;
 * fence() removes that file. valid() demands agreement between the caller's peer, the record in
 * memory, the stored pairing, the live display if asked, and the file read back, so removing the
 * file is enough to make it answer false. The environment supplies the folder, displays and host
 * key these steps use.
 */
#include "stream-host/desktop/desktop_engine_authorization.hpp"

#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/secure-control/desktop_permission_files.hpp"
#include "stream-host/secure-control/device_identity.hpp"
#include "stream-host/secure-control/local_store.hpp"

namespace zyl::host {
namespace {

using platform::Json;
using smart::DesktopWire::Failure;

// Throws the identifier rule's own failure.
void requireIdentifier(const std::string& value) { smart::DesktopWire::id(Json{{"id", value}}, "id"); }

// Lets valid() put the throwing rule as a yes or no question; a failure of any kind counts as no.
bool isIdentifier(const std::string& value) noexcept {
  try {
    requireIdentifier(value);
    return true;
  } catch (...) {
    return false;
  }
}

const Json& required(const Json& document, const char* key) {
  const auto found = document.find(key);
  if (found == document.end()) throw Failure::invalid();
  return *found;
}

std::string text(const Json& document, const char* key) {
  const Json& value = required(document, key);
  if (!value.is_string()) throw Failure::invalid();
  return value.get<std::string>();
}

// Absent when the member is missing or null.
const Json* optionalMember(const Json& document, const char* key) {
  const auto found = document.find(key);
  return found == document.end() || found->is_null() ? nullptr : &*found;
}

// Whether the media still fits the display at its current refresh rate.
bool mediaAdmitted(const DesktopEngineAuthorization& record, platform::DisplayService& displays) {
  if (!record.media) return true;
  // The rate is read live because it is not part of the geometry: a switch from 120 to 60 Hz alone
  // leaves the geometry equal but lowers the limit from 120 to 60.
  const auto limit = DesktopDisplayGeometry::nativeFPSLimit(
      DesktopDisplayGeometry::refreshRate(record.geometry.display, displays));
  return record.media->admitted(record.geometry.width, record.geometry.height, limit);
}

}  // namespace

DesktopLeaseEnvironment DesktopLeaseEnvironment::standard() {
  // The host key is a function, so the identity is asked for at each valid() that reaches the
  // pairing store, not when the environment is built.
  return DesktopLeaseEnvironment{ZYLLocalStore::defaultRoot(), platform::systemDisplayService(),
                                 [] { return ZYLDeviceIdentity::loaded().publicKeyHash(); }};
}

std::string DesktopEngineAuthorization::leaseName() const { return "lease-" + generation; }

Json DesktopEngineAuthorization::json() const {
  Json document{{"address", address},   {"audio", audio},           {"fingerprint", fingerprint},
                {"generation", generation}, {"geometry", geometry}, {"hostID", hostID},
                {"peerID", peerID},     {"session", session},       {"token", token}};
  // Unset optionals are left out, not written as null; fromJson() reads either as unset.
  if (localRecord) document["localRecord"] = localRecord->keyed();
  if (media) document["media"] = *media;
  return document;
}

DesktopEngineAuthorization DesktopEngineAuthorization::fromJson(const Json& document) {
  if (!document.is_object()) throw Failure::invalid();
  DesktopEngineAuthorization record;
  record.address = text(document, "address");
  const Json& audio = required(document, "audio");
  if (!audio.is_boolean()) throw Failure::invalid();
  record.audio = audio.get<bool>();
  record.fingerprint = text(document, "fingerprint");
  record.generation = text(document, "generation");
  record.geometry = required(document, "geometry").get<DesktopDisplayGeometry>();
  record.hostID = text(document, "hostID");
  if (const Json* local = optionalMember(document, "localRecord")) record.localRecord = ZYLLocalRecord::fromKeyed(*local);
  if (const Json* media = optionalMember(document, "media")) {
    // JSON library errors from the profile become the same failure as other malformed members;
    // other exceptions pass through.
    try {
      record.media = media->get<smart::DesktopMediaProfile>();
    } catch (const platform::Json::exception&) {
      throw Failure::invalid();
    }
  }
  record.peerID = text(document, "peerID");
  record.session = text(document, "session");
  const Json& token = required(document, "token");
  // Json keeps signed and unsigned integers as separate kinds, so both are taken; a negative
  // number or a floating-point 1.0 is refused.
  if (token.is_number_unsigned()) {
    record.token = token.get<std::uint64_t>();
  } else if (token.is_number_integer() && token.get<std::int64_t>() >= 0) {
    record.token = static_cast<std::uint64_t>(token.get<std::int64_t>());
  } else {
    throw Failure::invalid();
  }
  return record;
}

void DesktopEngineAuthorization::publish(const DesktopLeaseEnvironment& environment) const {
  // The checks all run before the write, so a refused record writes nothing. The generation must
  // pass because it becomes part of the file name.
  requireIdentifier(session);
  requireIdentifier(generation);
  if (!DesktopPermissionFiles::validFingerprint(fingerprint)) throw Failure::invalid();
  if (token == 0) throw Failure::invalid();
  smart::DesktopWire::source(geometry.snapshot());
  if (!mediaAdmitted(*this, *environment.displays)) throw Failure::invalid();
  const std::string bytes = platform::writeJsonSorted(json());
  if (bytes.size() > DesktopPermissionFiles::kFileLimit) throw Failure::invalid();
  DesktopPermissionFiles::write(bytes, leaseName(), environment.folder);
}

void DesktopEngineAuthorization::fence(const DesktopLeaseEnvironment& environment) const {
  // Needs no other field to be valid, so a record that could no longer be published can still be
  // withdrawn.
  requireIdentifier(generation);
  DesktopPermissionFiles::remove(leaseName(), environment.folder);
}

bool DesktopEngineAuthorization::displayCurrent(const DesktopLeaseEnvironment& environment) const noexcept {
  try {
    // An unknown or inactive display makes current() throw, which ends in the catch as false; a
    // move by one pixel is also enough.
    if (DesktopDisplayGeometry::current(geometry.display, *environment.displays) != geometry) return false;
    return mediaAdmitted(*this, *environment.displays);
  } catch (...) {
    return false;
  }
}

bool DesktopEngineAuthorization::valid(std::string_view peerAddress, std::string_view peerFingerprint,
                                       bool checkDisplay, const DesktopLeaseEnvironment& environment) const noexcept {
  try {
    if (peerAddress != address || peerFingerprint != fingerprint) return false;
    if (token == 0 || !isIdentifier(session) || !isIdentifier(generation)) return false;
    if (!localRecord || localRecord->id != peerID || localRecord->key != peerFingerprint) return false;
    if (localRecord->localRole != "host" || localRecord->peerRole != "player") return false;

    // The pairing as stored now: anything but the auto-join preference
    // changed since approval (revoked, re-paired, other inputs) ends it.
    const ZYLLocalStore store(hostID, environment.hostKey(), "host", environment.folder);
    auto stored = store.find(localRecord->key);
    if (!stored) return false;
    stored->autoJoin = localRecord->autoJoin;
    if (*stored != *localRecord) return false;

    if (checkDisplay && !displayCurrent(environment)) return false;
    const auto lease = DesktopPermissionFiles::read(leaseName(), environment.folder);
    if (!lease) return false;
    // A file under the right name is not enough: its contents must parse back to a record equal to
    // this one.
    return fromJson(platform::parseJson(*lease)) == *this;
  } catch (...) {
    return false;
  }
}

}  // namespace zyl::host
