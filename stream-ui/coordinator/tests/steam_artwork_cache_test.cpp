// The artwork cache's two limits, its least-recently-used order and an
// entry too large to keep.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream-ui/coordinator/steam_artwork_cache.hpp"

namespace zyl::ui {
namespace {

struct Put {
  std::string key;
  std::size_t bytes;
};

TEST(SteamArtworkCache, KeepsWithinItsLimitsAndDropsTheLeastRecentlyUsed) {
  // Each row gets a new cache. In the cost row, 40 + 40 + 90 is over 100; dropping "a" still
  // leaves 130, so "b" goes too and 90 remains.
  const struct Row {
    const char* what;
    std::size_t totalCost, countLimit;
    std::vector<Put> puts;
    std::vector<std::string> touched;  // read between the first and the last put
    std::vector<std::string> kept, dropped;
    std::size_t cost;
  } rows[] = {
      {"within both limits", 100, 3, {{"a", 10}, {"b", 20}, {"c", 30}}, {}, {"a", "b", "c"}, {}, 60},
      {"the count limit drops the oldest", 100, 2, {{"a", 1}, {"b", 1}, {"c", 1}}, {}, {"b", "c"}, {"a"}, 2},
      {"the cost limit drops as many as needed", 100, 10, {{"a", 40}, {"b", 40}, {"c", 90}}, {}, {"c"}, {"a", "b"},
       90},
      {"a read makes an entry recent", 100, 2, {{"a", 1}, {"b", 1}, {"c", 1}}, {"a"}, {"a", "c"}, {"b"}, 2},
      {"an entry of exactly the total is kept", 50, 10, {{"a", 10}, {"b", 50}}, {}, {"b"}, {"a"}, 50},
      {"an entry above the total is not kept", 50, 10, {{"a", 10}, {"b", 51}}, {}, {"a"}, {"b"}, 10},
      {"an oversize value leaves no older one", 50, 10, {{"a", 10}, {"a", 51}}, {}, {}, {"a"}, 0},
      {"a replaced value counts once", 50, 10, {{"a", 30}, {"a", 40}}, {}, {"a"}, {}, 40},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ZYLSteamArtworkCache cache(row.totalCost, row.countLimit);
    for (std::size_t i = 0; i < row.puts.size(); ++i) {
      // The reads come after all the earlier puts and just before the one that overflows: reading
      // "a" leaves "b" as the oldest, so putting "c" drops "b".
      if (i + 1 == row.puts.size()) {
        for (const auto& key : row.touched) EXPECT_TRUE(cache.get(key)) << key;
      }
      // The length of the value is what the expected costs count; the fill byte is the put's
      // index, so a replacement differs from the value before it.
      cache.put(row.puts[i].key, ZYLSteamArtworkCache::Bytes(row.puts[i].bytes, static_cast<std::uint8_t>(i)));
    }
    // These reads change the recency order too, which is harmless because no put follows.
    for (const auto& key : row.kept) EXPECT_TRUE(cache.get(key)) << key;
    for (const auto& key : row.dropped) EXPECT_FALSE(cache.get(key)) << key;
    // The count is compared with the list, so a row must name every surviving key in kept.
    EXPECT_EQ(cache.count(), row.kept.size());
    EXPECT_EQ(cache.cost(), row.cost);
  }
}

TEST(SteamArtworkCache, GivesBackTheBytesItKept) {
  ZYLSteamArtworkCache cache(8, 2);
  cache.put("host:440", {1, 2, 3});
  EXPECT_EQ(cache.get("host:440"), (ZYLSteamArtworkCache::Bytes{1, 2, 3}));
  EXPECT_FALSE(cache.get("host:441"));
}

}  // namespace
}  // namespace zyl::ui
