/*
 * Builds a short JSON form of an internet device: four texts and, when it has native capabilities,
 * their ID alone.
 */
#include "stream-player/records/internet_client.hpp"

namespace zyl::player {

platform::Json InternetDevice::json() const {
  platform::Json object{{"id", id}, {"label", label}, {"platform", platform}, {"fingerprint", fingerprint}};
  if (nativeCapabilities) object["nativeCapabilities"] = platform::Json{{"nativeID", nativeCapabilities->nativeID}};
  return object;
}

}  // namespace zyl::player
