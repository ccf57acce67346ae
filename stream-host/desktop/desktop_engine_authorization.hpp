#pragma once
// The record of one approved native desktop session, shared by the
// application (which publishes and fences it) and the engine worker (which
// admits the approved player on the approved display only while the lease
// file exists and equals its own copy).
//
// The lease file is "lease-" + generation in the owner-only desktop folder
// shared with the local trust store: one compact JSON object with sorted
// keys, written atomically, at most 16,384 bytes. A plain value; the
// methods touch only the files, the displays and the stored trust records,
// so any thread of either process may call them.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/display/display_service.hpp"
#include "platform/json.hpp"
#include "smart-client/desktop/desktop_media_profile.hpp"
#include "stream-host/desktop/desktop_display_geometry.hpp"
#include "stream-host/secure-control/local_record.hpp"

namespace zyl::host {

// What leases are written to and checked against.
struct DesktopLeaseEnvironment {
  std::filesystem::path folder;                       // the shared owner-only folder
  std::shared_ptr<platform::DisplayService> displays;  // the live displays
  std::function<std::string()> hostKey;               // this host's key fingerprint; throws when unavailable

  // The Application Support desktop folder, the system's displays and the
  // host's TLS identity (loaded once per process).
  static DesktopLeaseEnvironment standard();
};

struct DesktopEngineAuthorization {
  std::optional<ZYLLocalRecord> localRecord;  // the player's trust record at approval; valid() needs it
  std::string hostID;                         // this host's device identifier
  std::string peerID;                         // the player's device identifier
  std::string fingerprint;                    // the player's key: 64 lower-case hex digits
  std::string address;                        // the player's address
  std::string session;                        // a DesktopWire identifier
  std::string generation;                     // a DesktopWire identifier; names the lease file
  std::uint64_t token = 0;                    // the session's transport token; never 0
  DesktopDisplayGeometry geometry;            // the approved display
  bool audio = false;
  std::optional<smart::DesktopMediaProfile> media;  // the granted video profile

  // "lease-" + generation.
  std::string leaseName() const;
  // The lease document; "localRecord" and "media" only when present.
  platform::Json json() const;
  // A record from a lease document: every other member required with its
  // JSON type, unknown members ignored; otherwise DesktopWire::Failure::invalid().
  static DesktopEngineAuthorization fromJson(const platform::Json& document);

  // Checks the record (identifiers, fingerprint, token, the display's
  // source object, the media against the display's refresh rate) and
  // writes its lease file; writes nothing when a check fails. Throws
  // DesktopWire::Failure, or the folder's creation error.
  void publish(const DesktopLeaseEnvironment& environment = DesktopLeaseEnvironment::standard()) const;
  // Removes the lease file; a missing one is fine. Throws like publish().
  void fence(const DesktopLeaseEnvironment& environment = DesktopLeaseEnvironment::standard()) const;
  // The recorded display still has this geometry and still admits the media.
  bool displayCurrent(const DesktopLeaseEnvironment& environment = DesktopLeaseEnvironment::standard()) const noexcept;
  // The worker's admission of a peer: the record names it, its pairing is
  // stored unchanged (auto-join aside), the display is current when asked,
  // and the lease file exists and equals this record.
  bool valid(std::string_view address, std::string_view fingerprint, bool checkDisplay,
             const DesktopLeaseEnvironment& environment = DesktopLeaseEnvironment::standard()) const noexcept;

  friend bool operator==(const DesktopEngineAuthorization&, const DesktopEngineAuthorization&) = default;
};

}  // namespace zyl::host
