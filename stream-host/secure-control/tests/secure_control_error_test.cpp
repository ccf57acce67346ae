/*
 * Compares the descriptions of six errors with fixed texts, first with Indonesian selected and
 * then with English. The same error objects serve both passes and are built before either
 * selection, so the text has to be chosen when description() is called, not when the error is
 * made.
 */
#include "stream-host/secure-control/secure_control_error.hpp"

#include <gtest/gtest.h>

#include "stream-host/catalog/host_localization.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::host {
namespace {

// Only accessRevoked has a different English text; the other rows expect the same words in both
// languages.
TEST(SecureControlError, DescriptionsInTheInterfaceLanguage) {
  test::TempFolder folder;
  // Set before the first select(), so that language settings kept under this folder don't touch
  // the user's own.
  const test::ScopedEnvironment config("XDG_CONFIG_HOME", folder.path().string());
  const struct {
    ZYLSecureControlError error;
    const char* indonesian;
    const char* english;
  } cases[] = {
      {ZYLSecureControlError::unavailable("Port secure control tidak valid"), "Port secure control tidak valid",
       "Port secure control tidak valid"},
      {ZYLSecureControlError::identityChanged(), "Identitas perangkat berubah; akses ditolak",
       "Identitas perangkat berubah; akses ditolak"},
      {ZYLSecureControlError::accessRevoked(), "Semua izin perangkat telah dicabut.",
       "All device access has been revoked."},
      {ZYLSecureControlError::pairingRejected(), "Kode pairing tidak sesuai", "Kode pairing tidak sesuai"},
      {ZYLSecureControlError::invalidResponse(), "Respons secure control tidak valid",
       "Respons secure control tidak valid"},
      {ZYLSecureControlError::timeout(), "Secure control timeout", "Secure control timeout"},
  };
  HostLocalization::select(HostLanguagePreference::indonesian);
  for (const auto& c : cases) EXPECT_EQ(c.error.description(), c.indonesian) << c.error.what();
  HostLocalization::select(HostLanguagePreference::english);
  for (const auto& c : cases) EXPECT_EQ(c.error.description(), c.english) << c.error.what();
}

}  // namespace
}  // namespace zyl::host
