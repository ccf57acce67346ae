/*
 * Keeps observers in lists by name and ties each registration to a movable Token. The centre's
 * list and the Token share one Entry; post() copies the list under the lock and calls the
 * callbacks after releasing it. Resetting a Token clears the entry's active flag, then takes it
 * off the list. The entry points back to its centre, so the centre must outlive its tokens.
 */
#include "platform/notification_center.hpp"

#include <algorithm>
#include <atomic>

namespace zyl::platform {

struct NotificationCenter::Token::Entry {
  NotificationCenter* center;
  std::string name;
  Callback callback;
  std::atomic<bool> active{true};
};

NotificationCenter::Token::Token(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
NotificationCenter::Token::~Token() { reset(); }
NotificationCenter::Token::Token(Token&& other) noexcept : entry_(std::move(other.entry_)) {}
NotificationCenter::Token& NotificationCenter::Token::operator=(Token&& other) noexcept {
  if (this != &other) {
    reset();
    entry_ = std::move(other.entry_);
  }
  return *this;
}

void NotificationCenter::Token::reset() {
  if (!entry_) return;
  // Cleared before the removal, so a post() that has already copied the list skips this entry if
  // it has not reached it yet.
  entry_->active.store(false);
  entry_->center->remove(*entry_);
  // Released last: remove() reads the entry by reference, and dropping the callback here keeps its
  // destructor outside the centre's lock.
  entry_.reset();
}

NotificationCenter& NotificationCenter::defaultCenter() {
  // Never destroyed: a pool thread may still drop a token while the process exits.
  static auto* const center = new NotificationCenter;
  return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(const std::string& name, Callback callback) {
  auto entry = std::make_shared<Token::Entry>();
  entry->center = this;
  entry->name = name;
  entry->callback = std::move(callback);
  std::lock_guard lock(mutex_);
  observers_[name].push_back(entry);
  return Token(std::move(entry));
}

void NotificationCenter::post(const std::string& name, const UserInfo& userInfo) {
  std::vector<std::shared_ptr<Token::Entry>> targets;
  {
    std::lock_guard lock(mutex_);
    auto found = observers_.find(name);
    if (found == observers_.end()) return;
    // Copying the shared pointers keeps each entry alive through the loop, even if a callback
    // resets its own token.
    targets = found->second;
  }
  for (const auto& entry : targets)
    if (entry->active.load()) entry->callback(name, userInfo);
}

void NotificationCenter::remove(const Token::Entry& entry) {
  std::lock_guard lock(mutex_);
  auto found = observers_.find(entry.name);
  if (found == observers_.end()) return;
  auto& list = found->second;
  // Matched by address, so two observers of the same name are removed independently.
  list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& candidate) { return candidate.get() == &entry; }),
             list.end());
  if (list.empty()) observers_.erase(found);
}

}  // namespace zyl::platform
