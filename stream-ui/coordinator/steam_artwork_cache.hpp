#pragma once
// The Steam artwork kept in memory: a least-recently-used cache bounded by
// the total byte count of its entries and by their number. Main thread only.
#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zyl::ui {

class ZYLSteamArtworkCache {
 public:
  using Bytes = std::vector<std::uint8_t>;

  ZYLSteamArtworkCache(std::size_t totalCost, std::size_t countLimit) : totalCost_(totalCost), countLimit_(countLimit) {}

  // The bytes under `key`, now the most recently used entry.
  std::optional<Bytes> get(const std::string& key);
  // Keeps `bytes` under `key` (replacing what was there), then drops the
  // least recently used entries until both limits hold. Bytes above the
  // total cost on their own are not kept (and leave no older value behind).
  void put(const std::string& key, Bytes bytes);

  std::size_t count() const { return entries_.size(); }
  std::size_t cost() const { return cost_; }

 private:
  using Entry = std::pair<std::string, Bytes>;
  void erase(std::list<Entry>::iterator entry);

  const std::size_t totalCost_;
  const std::size_t countLimit_;
  std::size_t cost_ = 0;
  std::list<Entry> entries_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

}  // namespace zyl::ui
