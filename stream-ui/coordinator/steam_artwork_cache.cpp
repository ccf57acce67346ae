#include "stream-ui/coordinator/steam_artwork_cache.hpp"

#include <iterator>

namespace zyl::ui {

std::optional<ZYLSteamArtworkCache::Bytes> ZYLSteamArtworkCache::get(const std::string& key) {
  const auto found = index_.find(key);
  if (found == index_.end()) return std::nullopt;
  entries_.splice(entries_.begin(), entries_, found->second);
  return found->second->second;
}

void ZYLSteamArtworkCache::put(const std::string& key, Bytes bytes) {
  if (const auto found = index_.find(key); found != index_.end()) erase(found->second);
  if (bytes.size() > totalCost_ || countLimit_ == 0) return;
  cost_ += bytes.size();
  entries_.emplace_front(key, std::move(bytes));
  index_[key] = entries_.begin();
  while (cost_ > totalCost_ || entries_.size() > countLimit_) erase(std::prev(entries_.end()));
}

void ZYLSteamArtworkCache::erase(std::list<Entry>::iterator entry) {
  cost_ -= entry->second.size();
  index_.erase(entry->first);
  entries_.erase(entry);
}

}  // namespace zyl::ui
