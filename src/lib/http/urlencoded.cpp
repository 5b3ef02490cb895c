/*
 * Turns form text into a list of decoded pairs. Both public parsers run the same Parse, which
 * drops a pair with a bad escape and records the first message; one then throws that message, the
 * other hands it out with the pairs that were kept. Lookups scan the list from the front and
 * return views into its strings.
 */
#include "lib/http/urlencoded.h"

#include <boost/url/encoding_opts.hpp>
#include <boost/url/pct_string_view.hpp>

#include "lib/error.h"
#include "lib/http/escape.h"

namespace lib::http {

namespace {

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Decodes one key or value; on a bad escape returns false with the message in `error`.
bool Decode(std::string_view text, std::string& out, std::string& error) {
  auto checked = boost::urls::make_pct_string_view(text);
  if (!checked) {
    // Boost.URL says only that the text is malformed; name the escape the way a reader looks
    // for it.
    std::size_t at = text.find('%');
    // Steps over well-formed escapes three characters at a time: in "%41%g1" it passes "%41" and
    // stops at "%g1". The length test comes first, so an escape cut short by the end, as in "%4",
    // stops the walk too.
    while (at != std::string_view::npos && at + 2 < text.size() && IsHex(text[at + 1]) &&
           IsHex(text[at + 2])) {
      at = text.find('%', at + 3);
    }
    std::string_view bad = at == std::string_view::npos ? text : text.substr(at, 3);
    error = "invalid URL escape " + Quote(bad);
    return false;
  }
  boost::urls::encoding_opts opts;
  opts.space_as_plus = true;
  out = checked->decode(opts);
  return true;
}

Values Parse(std::string_view text, std::string& first_error) {
  Values values;
  while (!text.empty()) {
    std::size_t amp = text.find('&');
    std::string_view pair = text.substr(0, amp);
    // Moves on before any continue, so a skipped pair still makes progress.
    text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
    if (pair.empty()) continue;
    std::size_t eq = pair.find('=');
    std::string_view raw_key = pair.substr(0, eq);
    std::string_view raw_value =
        eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
    std::string key, value, error;
    // Decoding comes after the splitting, so an escaped "&" or "=" stays data.
    if (!Decode(raw_key, key, error) || !Decode(raw_value, value, error)) {
      if (first_error.empty()) first_error = std::move(error);
      continue;
    }
    values.Add(std::move(key), std::move(value));
  }
  return values;
}

}  // namespace

bool Values::Has(std::string_view key) const {
  for (const Entry& e : entries_) {
    if (e.first == key) return true;
  }
  return false;
}

// The view points into the stored entry, so it must not outlive the Values or a later Add.
std::string_view Values::Get(std::string_view key) const {
  for (const Entry& e : entries_) {
    if (e.first == key) return e.second;
  }
  return {};
}

std::vector<std::string_view> Values::All(std::string_view key) const {
  std::vector<std::string_view> all;
  for (const Entry& e : entries_) {
    if (e.first == key) all.push_back(e.second);
  }
  return all;
}

Values ParseUrlEncoded(std::string_view text) {
  std::string error;
  Values values = Parse(text, error);
  if (!error.empty()) throw lib::Error(error);
  return values;
}

Values ParseUrlEncodedLenient(std::string_view text, std::string* error) {
  std::string first_error;
  Values values = Parse(text, first_error);
  if (error) *error = std::move(first_error);
  return values;
}

}  // namespace lib::http
