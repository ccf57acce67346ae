#pragma once
// The loopback HTTPS server of the download tests (feed_server.py): a
// certificate for the names given from a test authority made on the spot,
// files served from root(), and scripted answers at /bytes/<n>,
// /chunked/<n>, /missing, /redirect and /slow. Stopped when the object
// goes away.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/test_authority.hpp"

namespace zyl::updates::test {

class FeedServer {
 public:
  // A server whose certificate names `dnsNames`, issued by `authority`.
  FeedServer(const zyl::test::TestAuthority& authority, const std::vector<std::string>& dnsNames = {"localhost"});

  std::uint16_t port() const { return port_; }
  // "https://localhost:<port>".
  std::string origin() const;
  // Files below it are served at their relative path.
  const std::filesystem::path& root() const { return root_; }

 private:
  zyl::test::TempFolder folder_;
  std::filesystem::path root_;
  std::unique_ptr<zyl::test::ChildProcess> process_;
  std::uint16_t port_ = 0;
};

}  // namespace zyl::updates::test
