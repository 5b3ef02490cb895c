/*
 * Holds one request and works out its parts from the raw target, headers and body. SetTarget and
 * SetBody store the raw input and drop the shared cache. Query, PostForm, Multipart and, for a
 * body in a file, Body fill that cache on first use and return references into it, so those
 * references end with the next SetTarget or SetBody.
 */
#include "lib/http/request.h"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include <cctype>
#include <cstring>
#include <limits>

#include "lib/error.h"
#include "lib/http/media_type.h"

namespace lib::http {

// An empty optional means not parsed yet, which differs from parsed and found empty.
struct Request::Parsed {
  std::optional<Values> query;
  std::optional<Values> post_form;
  std::string post_form_error;
  std::optional<MultipartForm> multipart;
  std::optional<std::string> body_copy;  // of a body in a temporary file
};

// Defaulted here because destroying the unique_ptr to Parsed needs the complete type, which the
// header only declares.
Request::Request() = default;
Request::~Request() = default;
Request::Request(Request&&) noexcept = default;
Request& Request::operator=(Request&&) noexcept = default;

Request::Parsed& Request::Cache() const {
  if (!parsed_) parsed_ = std::make_unique<Parsed>();
  return *parsed_;
}

namespace {

// "%" is allowed so that existing escapes are not escaped again; "#" is not, so it becomes %23.
bool AllowedInTarget(unsigned char c) {
  return std::isalnum(c) || std::strchr("-._~!$&'()*+,;=:@/?%", c) != nullptr;
}

// Browsers leave a few characters unescaped that the URI grammar does not allow ("|", "[", "^",
// ...); escape them so such a target still parses, as other servers accept it.
std::string EscapeStray(std::string_view target) {
  std::string out;
  for (char ch : target) {
    const auto c = static_cast<unsigned char>(ch);
    if (AllowedInTarget(c)) {
      out.push_back(ch);
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    }
  }
  return out;
}

}  // namespace

// For "/a|b?x=1" the parser sees "/a%7Cb?x=1": the path becomes "/a|b", the raw query "x=1", and
// the target stays as sent. Members are assigned only after parsing has succeeded, which keeps a
// rejected target from changing anything.
bool Request::SetTarget(std::string target) {
  if (target == "*") {  // OPTIONS * names the server, not a resource
    path_ = target;
    has_query_ = false;
    raw_query_.clear();
    url_user_.clear();
    target_ = std::move(target);
    parsed_.reset();
    return true;
  }
  // "//a" in a request line is a path, not an authority: the origin form is parsed as one.
  std::string escaped = EscapeStray(target);
  // The result is a view into `escaped`, which therefore has to live until the parts are copied
  // out.
  auto url = target.starts_with('/') ? boost::urls::parse_origin_form(escaped)
                                     : boost::urls::parse_absolute_uri(escaped);
  if (!url) return false;
  path_ = url->path();
  has_query_ = url->has_query();
  raw_query_ = has_query_ ? std::string(url->encoded_query()) : std::string();
  url_user_ = url->has_userinfo() ? url->user() : std::string();
  target_ = std::move(target);
  parsed_.reset();
  return true;
}

const Values& Request::Query() const {
  Parsed& cache = Cache();
  if (!cache.query) cache.query = ParseUrlEncodedLenient(raw_query_);
  return *cache.query;
}

namespace {
bool IsUrlEncodedForm(std::string_view content_type) {
  auto type = ParseMediaType(content_type);
  return type && type->value == "application/x-www-form-urlencoded";
}
}  // namespace

const Values& Request::PostForm() const {
  Parsed& cache = Cache();
  if (!cache.post_form) {
    cache.post_form = IsUrlEncodedForm(ContentType())
                          ? ParseUrlEncodedLenient(Body(), &cache.post_form_error)
                          : Values();
  }
  // Tested on every call, not just the parsing one, so a bad body throws again each time.
  if (!cache.post_form_error.empty()) throw lib::Error(cache.post_form_error);
  return *cache.post_form;
}

std::string_view Request::FormValue(std::string_view key) const {
  try {
    PostForm();
  } catch (const lib::Error&) {
    // The pairs that did decode are still there.
  }
  // PostForm stores the pairs before it throws, so the optional is filled here even after a
  // decoding error.
  const Values& body = *Cache().post_form;
  // Has, not an empty value, decides: "a=" in the body hides "a=1" in the query.
  if (body.Has(key)) return body.Get(key);
  return Query().Get(key);
}

// Options count only in the call that parses; later calls return the same form whatever they pass.
// A failed parse stores nothing, so the next call tries again.
const MultipartForm& Request::Multipart(const MultipartOptions& options) const {
  Parsed& cache = Cache();
  if (!cache.multipart) {
    const std::string boundary = MultipartBoundary(ContentType());
    if (body_file_) {
      // The parts are in a file already: spooling them again would only copy them.
      MultipartOptions mapped = options;
      mapped.max_memory = std::numeric_limits<std::size_t>::max();
      cache.multipart = ParseMultipart(body_file_->View(), boundary, mapped);
    } else {
      cache.multipart = ParseMultipart(body_, boundary, options);
    }
  }
  return *cache.multipart;
}

// The copy goes to the cache and not to body_, so body_file_ remains the source that Multipart
// reads.
const std::string& Request::Body() const {
  if (!body_file_) return body_;
  Parsed& cache = Cache();
  if (!cache.body_copy) cache.body_copy = std::string(body_file_->View());
  return *cache.body_copy;
}

void Request::SetBody(std::string body) {
  body_ = std::move(body);
  body_file_.reset();
  parsed_.reset();
}

// At most one of body_ and body_file_ holds the body. A null pointer leaves an empty body.
void Request::SetBody(std::unique_ptr<BodyFile> body) {
  body_.clear();
  body_file_ = std::move(body);
  parsed_.reset();
}

std::string_view Request::Var(std::string_view name) const {
  auto it = vars_.find(name);
  return it == vars_.end() ? std::string_view{} : std::string_view(it->second);
}

// Null means nothing was attached under the name; an attached but empty std::any still gives a
// pointer.
const std::any* Request::Attached(std::string_view name) const {
  auto it = attached_.find(name);
  return it == attached_.end() ? nullptr : &it->second;
}

}  // namespace lib::http
