/*
 * Keeps two tables of failure counts, one by address and one by name, and tells from them whether
 * a login attempt must wait. Check reads the tables through Waiting; Failed adds to both through
 * Count, which has Bound make room first; Succeeded drops the address and remembers the pair.
 * These three each hold the mutex for their whole length, so the private helpers must be called
 * with it held and must not lock it again.
 */
#include "core/api/throttle.h"

#include <algorithm>

namespace api {
namespace {

std::string Pair(std::string_view address, std::string_view name) {
  std::string pair(name);
  pair += '\n';
  pair += address;
  return pair;
}

}  // namespace

Throttle::Throttle(Policy address, Policy name, std::size_t capacity)
    : address_policy_(address), name_policy_(name), capacity_(std::max<std::size_t>(capacity, 1)) {}

std::optional<Throttle::Refusal> Throttle::Waiting(Keys& keys, const std::string& key,
                                                   const Policy& policy, Clock::time_point now,
                                                   bool by_address) {
  auto found = keys.find(key);
  if (found == keys.end()) return std::nullopt;
  Key& k = found->second;
  // Staleness is tested before the wait itself, so a policy whose forget is shorter than its
  // ceiling would cut its longest waits short.
  if (now - k.last >= policy.forget) {
    keys.erase(found);
    return std::nullopt;
  }
  if (now >= k.until) return std::nullopt;
  auto left = std::chrono::ceil<std::chrono::seconds>(k.until - now);
  Refusal refusal{std::max(left, std::chrono::seconds(1)), !k.logged, by_address};
  k.logged = true;
  return refusal;
}

std::optional<Throttle::Refusal> Throttle::Check(std::string_view address, std::string_view name,
                                                 Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (auto refusal = Waiting(addresses_, std::string(address), address_policy_, now, true))
    return refusal;
  // The address was judged first, so a remembered pair is spared the name's wait but not its
  // address's.
  if (trusted_.contains(Pair(address, name))) return std::nullopt;
  return Waiting(names_, std::string(name), name_policy_, now, false);
}

void Throttle::Count(Keys& keys, const std::string& key, const Policy& policy,
                     Clock::time_point now) {
  // Room is made before the reference below is taken: an erase afterwards could leave it dangling.
  Bound(keys, policy, now);
  Key& k = keys[key];
  if (k.failures > 0 && now - k.last >= policy.forget) k = Key{};
  ++k.failures;
  k.last = now;
  k.logged = false;
  // With 5 free failures and first = 1 s, the 6th failure gives 1 s, the 7th 2 s and the 15th 512
  // s; the 16th would give 1024 s and is cut to the 900 s ceiling.
  int past = k.failures - policy.free;
  if (past <= 0) return;
  // Doubling from `first`; the shift stops well before it could overflow.
  auto wait = policy.first * (std::int64_t{1} << std::min(past - 1, 30));
  k.until = now + std::min(wait, policy.ceiling);
}

void Throttle::Bound(Keys& keys, const Policy& policy, Clock::time_point now) {
  if (keys.size() < capacity_) return;
  std::erase_if(keys, [&](const auto& entry) { return now - entry.second.last >= policy.forget; });
  while (keys.size() >= capacity_) {
    auto stalest = std::min_element(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
      return a.second.last < b.second.last;
    });
    keys.erase(stalest);
  }
}

void Throttle::Failed(std::string_view address, std::string_view name, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  Count(addresses_, std::string(address), address_policy_, now);
  Count(names_, std::string(name), name_policy_, now);
}

void Throttle::Succeeded(std::string_view address, std::string_view name) {
  std::lock_guard lock(mutex_);
  // The name's count stays: someone else may be guessing at it.
  addresses_.erase(std::string(address));
  if (trusted_.size() >= capacity_) trusted_.clear();
  trusted_.insert(Pair(address, name));
}

Throttle& loginThrottle() {
  using std::chrono::minutes, std::chrono::seconds;
  static Throttle throttle(
      {.free = 5, .first = seconds(1), .ceiling = minutes(15), .forget = minutes(60)},
      {.free = 10, .first = seconds(1), .ceiling = minutes(1), .forget = minutes(15)});
  return throttle;
}

}  // namespace api
