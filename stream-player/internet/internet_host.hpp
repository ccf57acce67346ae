#pragma once
// What the internet sessions coordinator asks of the host role: exactly the
// host operations its host half calls. The application's adapter over the
// host role lives with the windows (stream-player/window); tests record.
// Main queue only; each operation passes its callee's failure on unchanged.
#include <memory>
#include <string>

#include "platform/json.hpp"
#include "smart-client/internet/smart_broker.hpp"
#include "smart-client/internet/smart_internet_session.hpp"
#include "smart-client/streams/smart_byte_stream.hpp"
#include "stream-host/smart/smart_host_route.hpp"

namespace zyl::player {

class InternetHost {
 public:
  using Json = platform::Json;
  using Route = std::shared_ptr<host::ZYLSmartHostRoute>;

  virtual ~InternetHost() = default;

  // The input devices the host can inject now (bits 1, 2, 4).
  virtual int availableDesktopInputs() = 0;
  // The current desktop source's snapshot; throws "desktop_not_ready".
  virtual Json sourceSnapshot() = 0;
  // Cancels or revokes every desktop request bound to the stream intent.
  virtual void cancelIntent(const std::string& intent) = 0;
  // The session as a route; throws "internet_host_identity" and the host's errors.
  virtual Route registerInternet(std::shared_ptr<smart::ZYLSmartInternetSession> session,
                                 std::shared_ptr<smart::ZYLSmartBroker> broker, const std::string& label) = 0;
  virtual void internetEvent(const Route& route, const Json& event) = 0;
  virtual void activateInternet(const Route& route, const Json& transcript) = 0;
  virtual void internetDecision(const Route& route, const std::string& request, bool approve) = 0;
  // Takes the stream or closes it.
  virtual void internetStream(const Route& route, const std::string& kind,
                              std::shared_ptr<smart::ZYLSmartByteStream> stream) = 0;
  virtual void closeInternet(const Route& route) = 0;
  virtual void checkInternetIntent(const Route& route) = 0;
};

// The review or pairing window the coordinator keeps open; the Qt windows
// implement it so that the coordinator stays free of the toolkit.
class InternetPanel {
 public:
  virtual ~InternetPanel() = default;
  virtual bool visible() const = 0;
  virtual void close() = 0;
};

}  // namespace zyl::player
