#pragma once
// What a handler gets about one request. The server fills it before the handler runs; query,
// form and multipart parsing happen on first use and are kept for the rest of the request.
// Temporary files of a multipart upload are removed when the request is destroyed.
//
// Threads and lifetimes: a Request belongs to one thread at a time (the server hands it from the
// connection to the worker that runs the handler, never to two at once). Even the const
// accessors fill a cache without a lock on first use, so two threads must not call them at the
// same time. Views it returns (Body, Multipart's parts and their bytes) live as long as the
// Request and its body; a Request is not to be moved once its multipart body has been parsed.
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lib/http/body_file.h"
#include "lib/http/headers.h"
#include "lib/http/multipart.h"
#include "lib/http/urlencoded.h"

namespace lib::http {

class Response;

class Request {
 public:
  Request();
  ~Request();
  Request(Request&&) noexcept;
  Request& operator=(Request&&) noexcept;

  // --- as received --------------------------------------------------------------------------
  const std::string& Method() const { return method_; }
  // The request target of the request line, unchanged.
  const std::string& Target() const { return target_; }
  // The target's path with %-escapes decoded.
  const std::string& Path() const { return path_; }
  // The target's query without "?", still encoded; HasQuery tells "/a?" from "/a".
  const std::string& RawQuery() const { return raw_query_; }
  bool HasQuery() const { return has_query_; }
  // The user name of an absolute target's user information ("http://bob@host/"), or empty.
  const std::string& UrlUser() const { return url_user_; }
  // "HTTP/1.1"
  const std::string& Proto() const { return proto_; }
  // The peer as "host:port" ("[::1]:port" for IPv6).
  const std::string& RemoteAddr() const { return remote_addr_; }
  const lib::http::Headers& Headers() const { return headers_; }
  std::string_view Header(std::string_view name) const { return headers_.Get(name); }
  // The body as text. A body the server kept in a temporary file (see BodyFile) is read into
  // memory by this call; Multipart reads such a body without a copy.
  const std::string& Body() const;
  // The Content-Type header as sent.
  std::string_view ContentType() const { return headers_.Get("Content-Type"); }

  // --- parsed on demand ---------------------------------------------------------------------
  // The query parameters; pairs with bad %-encoding are left out.
  const Values& Query() const;
  // The URL-encoded body when the Content-Type is application/x-www-form-urlencoded, else
  // empty; throws lib::Error on bad %-encoding.
  const Values& PostForm() const;
  // The first value of the key in the URL-encoded body, else in the query, else empty. Bad
  // encoding only hides the pairs it affects.
  std::string_view FormValue(std::string_view key) const;
  // The multipart/form-data body; throws lib::Error when the body is not one or is malformed.
  // The bytes of a file part held in memory are a view of the body; a body in a temporary file
  // is mapped, and its file parts are views of that file whatever the options say.
  const MultipartForm& Multipart(const MultipartOptions& options = {}) const;

  // --- set by the router and the layers above -----------------------------------------------
  // A path variable of the matched route, or empty.
  std::string_view Var(std::string_view name) const;
  const std::map<std::string, std::string, std::less<>>& Vars() const { return vars_; }
  void SetVars(std::map<std::string, std::string, std::less<>> vars) { vars_ = std::move(vars); }

  // Values attached by name for the rest of the request (the token check attaches "user").
  void Attach(std::string name, std::any value) { attached_[std::move(name)] = std::move(value); }
  const std::any* Attached(std::string_view name) const;

  // The target the request log shows instead of the real one, for a target that is itself a
  // secret (a link that opens something without a login); empty: the real one.
  void SetLoggedTarget(std::string target) { logged_target_ = std::move(target); }
  const std::string& LoggedTarget() const { return logged_target_; }

  // --- building (the server, and tests) -----------------------------------------------------
  void SetMethod(std::string method) { method_ = std::move(method); }
  // Splits the target into path, query and user; false (nothing changed) when it is not a
  // valid request target.
  bool SetTarget(std::string target);
  void SetProto(std::string proto) { proto_ = std::move(proto); }
  void SetRemoteAddr(std::string addr) { remote_addr_ = std::move(addr); }
  lib::http::Headers& MutableHeaders() { return headers_; }
  void SetBody(std::string body);
  // A body too large for memory, in its temporary file.
  void SetBody(std::unique_ptr<BodyFile> body);

 private:
  struct Parsed;

  std::string method_ = "GET";
  std::string target_;
  std::string path_ = "/";
  std::string raw_query_;
  bool has_query_ = false;
  std::string url_user_;
  std::string proto_ = "HTTP/1.1";
  std::string remote_addr_;
  lib::http::Headers headers_;
  std::string body_;
  std::unique_ptr<BodyFile> body_file_;
  std::map<std::string, std::string, std::less<>> vars_;
  std::map<std::string, std::any, std::less<>> attached_;
  std::string logged_target_;
  mutable std::unique_ptr<Parsed> parsed_;

  Parsed& Cache() const;
};

using Handler = std::function<void(Request&, Response&)>;

}  // namespace lib::http
