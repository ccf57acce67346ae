#pragma once
// Where the client points people: the product website (an https origin
// without a path), the support address and the maker's line. The values
// are the build's; tests make their own. Safe on any thread.
#include <string>
#include <string_view>

namespace zyl::ui {

struct ZYLProductLinks {
  std::string website;       // "https://host[:port]", no trailing slash
  std::string supportEmail;
  std::string makerLine;     // may be empty

  // The build's values, made once.
  static const ZYLProductLinks& configured();

  // The website's host name, without the scheme or a port.
  std::string websiteHost() const;
  // A document's address: the website, "/", the path, "/".
  std::string documentAddress(std::string_view path) const;
  // Whether `url` is the website itself or an address under it: the exact
  // origin followed by nothing or by "/" (so a longer host that merely
  // begins with it is not), with no white space or control character.
  bool isWebsiteAddress(std::string_view url) const;
};

}  // namespace zyl::ui
