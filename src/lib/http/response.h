#pragma once
// The reply a handler builds. Everything is buffered: the server sends status, headers and body
// only after the handler chain has returned, so a failure never leaves a half-sent page.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lib::http {

class Response {
 public:
  // 0 until a handler sets one; the server sends 200 then.
  int Status() const { return status_; }
  void SetStatus(int status) { status_ = status; }

  // Replaces every header of that name (names compare without regard to case).
  void SetHeader(std::string_view name, std::string_view value);
  void AddHeader(std::string_view name, std::string_view value);
  // The first value of the header, or empty.
  std::string_view Header(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& Headers() const { return headers_; }

  void Write(std::string_view bytes) { MutableBody().append(bytes); }
  void Write(const char* bytes) { Write(std::string_view(bytes)); }
  // The same, taking the buffer over when nothing was written yet: a large page is not copied.
  void Write(std::string&& bytes);
  const std::string& Body() const { return shared_body_ ? *shared_body_ : body_; }
  std::string& MutableBody();
  // A body that stays the same from reply to reply (a cached file), sent without a copy; a later
  // Write or MutableBody copies it first.
  void SetSharedBody(std::shared_ptr<const std::string> body) { shared_body_ = std::move(body); }

 private:
  int status_ = 0;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::string body_;
  std::shared_ptr<const std::string> shared_body_;
};

}  // namespace lib::http
