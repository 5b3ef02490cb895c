#pragma once
// Failed logins slow the next ones down, counted per client address and per user name: after a
// few free failures each one makes the key wait twice as long as the last (up to a ceiling)
// before another attempt is judged; an attempt in that wait is refused unjudged and not counted.
// A success clears its address (not the name: others may be guessing at it), and the pair is
// remembered: from an address that has
// logged in as a name, that name's own wait does not apply, so guessing at the administrator's
// name from elsewhere does not lock the administrator out. The name's ceiling is short for the
// same reason. Memory is bounded: past `capacity` keys the stalest are forgotten.
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace api {

class Throttle {
 public:
  using Clock = std::chrono::steady_clock;
  struct Policy {
    int free;                      // failures without a wait
    std::chrono::seconds first;    // the wait after the first failure past those
    std::chrono::seconds ceiling;  // the longest wait
    std::chrono::seconds forget;   // a key without a failure for this long starts again
  };
  struct Refusal {
    std::chrono::seconds retry_after;  // whole seconds, at least 1
    bool first;                        // the first refusal of this wait: the one to log
    bool by_address;                   // the address waits (else the name)
  };

  Throttle(Policy address, Policy name, std::size_t capacity = 10000);

  // Nothing when the attempt may be judged now.
  std::optional<Refusal> Check(std::string_view address, std::string_view name,
                               Clock::time_point now);
  void Failed(std::string_view address, std::string_view name, Clock::time_point now);
  void Succeeded(std::string_view address, std::string_view name);

 private:
  struct Key {
    int failures = 0;
    Clock::time_point last{};
    Clock::time_point until{};
    bool logged = false;
  };
  using Keys = std::unordered_map<std::string, Key>;

  std::optional<Refusal> Waiting(Keys& keys, const std::string& key, const Policy& policy,
                                 Clock::time_point now, bool by_address);
  void Count(Keys& keys, const std::string& key, const Policy& policy, Clock::time_point now);
  void Bound(Keys& keys, const Policy& policy, Clock::time_point now);

  std::mutex mutex_;
  Policy address_policy_, name_policy_;
  std::size_t capacity_;
  Keys addresses_, names_;
  std::unordered_set<std::string> trusted_;  // "name\n address" pairs that logged in
};

// The login page's throttle: 5 free failures an address, then 1 s doubling up to 15 minutes;
// 10 free failures a name, then 1 s doubling up to 1 minute.
Throttle& loginThrottle();

}  // namespace api
