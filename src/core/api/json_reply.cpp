#include "core/api/json_reply.h"

#include <string>

#include <boost/json/serialize.hpp>

namespace api {

void writeJSON(lib::http::Response& w, const boost::json::value& value) {
  std::string text = boost::json::serialize(value);
  std::string body;
  body.reserve(text.size() + 1);
  // Outside strings JSON has none of these characters, so every one is inside a text.
  for (char c : text) {
    switch (c) {
      case '<':
        body += "\\u003c";
        break;
      case '>':
        body += "\\u003e";
        break;
      case '&':
        body += "\\u0026";
        break;
      default:
        body += c;
    }
  }
  body += '\n';
  w.SetHeader("Content-Type", "application/json");
  w.SetStatus(200);
  w.Write(body);
}

}  // namespace api
