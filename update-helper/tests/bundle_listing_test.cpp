/*
 * Checks the text form of a bundle listing in both directions. One listing built by hand must come
 * back unchanged through formatListing and parseListing, and texts that break a rule must make
 * parseListing return nothing. Most refused lines are appended to a folder-only text that is first
 * shown to parse, so the refusal has to come from the added line.
 */
#include <gtest/gtest.h>

#include <string>

#include "update-helper/bundle_listing.hpp"

namespace zyl::updates {
namespace {

const std::string kDigest(64, 'a');

TEST(BundleListing, ReadsBackWhatItWrites) {
  const Listing listing = {
      {"bin", {EntryType::folder, 0755, 0, "", ""}},
      {"bin/zyl-stream", {EntryType::file, 0755, 17, kDigest, ""}},
      {"lib", {EntryType::folder, 0755, 0, "", ""}},
      {"lib/libx.so", {EntryType::link, 0, 0, "", "libx.so.1"}},
      {"lib/libx.so.1", {EntryType::file, 0644, 0, kDigest, ""}},
      {"lib/name with spaces", {EntryType::file, 0644, 1, kDigest, ""}},
  };
  const auto text = formatListing(listing);
  EXPECT_EQ(text.substr(0, 6), "d\t0755");
  EXPECT_EQ(parseListing(text), listing);
  // Only the three files carry sizes, 17 + 0 + 1, which gives 18; folders and the link add
  // nothing.
  EXPECT_EQ(listedBytes(listing), 18u);
}

TEST(BundleListing, RefusesWhatNoInstallationMayHold) {
  const struct {
    const char* what;
    std::string line;
  } cases[] = {
      {"a setuid program", "f\t4755\t1\t" + kDigest + "\tbin/x"},
      {"a setgid program", "f\t2755\t1\t" + kDigest + "\tbin/x"},
      {"a sticky folder", "d\t1755\tbin/x"},
      {"a file the group may write", "f\t0664\t1\t" + kDigest + "\tbin/x"},
      {"a folder anyone may write", "d\t0777\tbin/x"},
      {"a folder of another mode", "d\t0700\tbin/x"},
      {"a link that climbs", "l\tbin/x\t../../etc/shadow"},
      {"a link that climbs inside", "l\tbin/x\ta/../b"},
      {"an absolute link", "l\tbin/x\t/etc/shadow"},
      {"an entry above the tree", "f\t0644\t1\t" + kDigest + "\t../x"},
      {"an absolute path", "d\t0755\t/bin"},
      {"an upper-case digest", "f\t0644\t1\t" + std::string(64, 'A') + "\tbin/x"},
      {"a size with a leading zero", "f\t0644\t01\t" + kDigest + "\tbin/x"},
      {"a field too many", "d\t0755\tbin/x\textra"},
      {"an unknown type", "p\t0644\tbin/x"},
      {"the listing itself", "f\t0644\t1\t" + kDigest + "\tshare/zyl-stream/bundle.listing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Lists the parents of bin/x and of the bundle.listing entry, so those cases cannot fail
    // merely because a folder is missing.
    const std::string folders = "d\t0755\tbin\nd\t0755\tshare\nd\t0755\tshare/zyl-stream\n";
    EXPECT_TRUE(parseListing(folders));
    EXPECT_FALSE(parseListing(folders + c.line + "\n"));
  }
  EXPECT_FALSE(parseListing("f\t0644\t1\t" + kDigest + "\tbin/x\n")) << "its folder is not listed";
  EXPECT_FALSE(parseListing("d\t0755\tbin\nd\t0755\tbin\n")) << "an entry twice";
  // The same line with its newline opens `folders` above and parses there.
  EXPECT_FALSE(parseListing("d\t0755\tbin")) << "a line without its end";
}

}  // namespace
}  // namespace zyl::updates
