/*
 * Works on plain strings and parses no URL, so the results hold only while website is a bare
 * origin without a trailing slash.
 */
#include "stream-ui/settings/rules/product_links.hpp"

#include <algorithm>

#include "stream-ui/settings/rules/generated/product_links.hpp"

namespace zyl::ui {

const ZYLProductLinks& ZYLProductLinks::configured() {
  static const ZYLProductLinks links{std::string(build::kProductWebsite), std::string(build::kSupportEmail),
                                     std::string(build::kMakerLine)};
  return links;
}

std::string ZYLProductLinks::websiteHost() const {
  constexpr std::string_view scheme = "https://";
  std::string_view host = website;
  if (host.starts_with(scheme)) host.remove_prefix(scheme.size());
  // The scheme has to be gone by now, or its own colon would end the host at "https". With neither
  // ":" nor "/" left, the whole rest is kept.
  host = host.substr(0, host.find_first_of(":/"));
  return std::string(host);
}

std::string ZYLProductLinks::documentAddress(std::string_view path) const {
  return website + "/" + std::string(path) + "/";
}

bool ZYLProductLinks::isWebsiteAddress(std::string_view url) const {
  if (website.empty() || !url.starts_with(website)) return false;
  const std::string_view rest = url.substr(website.size());
  if (!rest.empty() && rest.front() != '/') return false;
  return std::none_of(url.begin(), url.end(), [](char c) {
    // Where char is signed, bytes from 0x80 up would be negative and wrongly fall under the 0x20
    // test.
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7f || c == '\\';
  });
}

}  // namespace zyl::ui
