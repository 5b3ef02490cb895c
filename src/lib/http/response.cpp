#include "lib/http/response.h"

#include <algorithm>

#include "lib/http/headers.h"

namespace lib::http {

void Response::SetHeader(std::string_view name, std::string_view value) {
  std::erase_if(headers_, [&](const auto& h) { return EqualsIgnoreCase(h.first, name); });
  AddHeader(name, value);
}

void Response::AddHeader(std::string_view name, std::string_view value) {
  headers_.emplace_back(std::string(name), std::string(value));
}

void Response::Write(std::string&& bytes) {
  if (!shared_body_ && body_.empty()) {
    body_ = std::move(bytes);
  } else {
    MutableBody().append(bytes);
  }
}

std::string& Response::MutableBody() {
  if (shared_body_) {
    body_ = *shared_body_;
    shared_body_.reset();
  }
  return body_;
}

std::string_view Response::Header(std::string_view name) const {
  for (const auto& h : headers_) {
    if (EqualsIgnoreCase(h.first, name)) return h.second;
  }
  return {};
}

}  // namespace lib::http
