#include "core/api/login.h"

#include <fmt/format.h>
#include <boost/describe.hpp>
#include <boost/json.hpp>

#include "core/api/api.h"
#include "core/api/language.h"
#include "core/api/throttle.h"
#include "core/config/config.h"
#include "core/renderer/renderer.h"
#include "lib/crypto/crypto.h"
#include "lib/error.h"
#include "lib/http/escape.h"
#include "lib/http/redirect.h"
#include "lib/log/log.h"
#include "lib/session/cookie.h"

namespace api {
namespace {

constexpr std::string_view kCookie = "login-session";
constexpr std::chrono::seconds kTokenLifetime{86400};

struct LoginPage {
  std::string Error;
};
BOOST_DESCRIBE_STRUCT(LoginPage, (), (Error))

std::chrono::sys_seconds Now() {
  return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

// The first value of the key in the URL-encoded body, else in the URL query. A multipart body is
// not read; a body with bad escapes counts as absent.
std::string Credential(const lib::http::Request& r, std::string_view key) {
  try {
    if (r.PostForm().Has(key)) return std::string(r.PostForm().Get(key));
  } catch (const lib::Error&) {
  }
  return std::string(r.Query().Get(key));
}

void LoginFailed(lib::http::Response& w, const std::string& message, int status = 401) {
  LoginPage data{message};
  renderer::Render(w, "login", "login", data);
  w.SetStatus(status);
}

bool loopback(std::string_view host) {
  return host.starts_with("127.") || host == "[::1]" || host == "::1";
}

// The client's address without its port. Behind a proxy on this machine (nginx) the peer is the
// proxy, and the last X-Forwarded-For entry is the address it saw; from anywhere else that
// header is the client's own word and is ignored.
std::string ClientAddress(const lib::http::Request& r) {
  std::string_view peer = r.RemoteAddr();
  std::string_view host = peer.substr(0, peer.rfind(':'));
  std::string_view forwarded = r.Header("X-Forwarded-For");
  if (!loopback(host) || forwarded.empty()) return std::string(host);
  std::string_view last = forwarded.substr(forwarded.rfind(',') + 1);
  while (!last.empty() && last.front() == ' ') last.remove_prefix(1);
  while (!last.empty() && last.back() == ' ') last.remove_suffix(1);
  return last.empty() ? std::string(host) : std::string(last);
}

void Refuse(lib::http::Response& w, const std::string& address, const std::string& username,
            const Throttle::Refusal& refusal) {
  auto seconds = refusal.retry_after.count();
  if (refusal.first)
    lib::log::Printf("login refused for {} {}: too many failed logins, next try in {} s",
                     refusal.by_address ? "address" : "user name",
                     lib::http::EscapeText(refusal.by_address ? address : username), seconds);
  LoginFailed(w, tr("Too many failed logins; try again in {1} seconds.", {std::to_string(seconds)}),
              429);
  w.SetHeader("Retry-After", std::to_string(seconds));
}

}  // namespace

User queryDB(const std::string& username, const std::string& password) {
  // The submitted name is client input: escaped so that it cannot forge log entries.
  lib::log::Printf("{} {}", lib::http::EscapeText(username), config::AdminUsername);
  bool name_ok = lib::crypto::ConstantTimeEqual(username, config::AdminUsername);
  bool password_ok = lib::crypto::ConstantTimeEqual(password, config::AdminPassword);
  if (!(name_ok && password_ok)) throw lib::Error("Authentication failed!");
  return User{username, true};
}

std::string getToken(const std::string& username, const std::string& password) {
  User user = queryDB(username, password);
  boost::json::object claims;
  claims["admin"] = user.Admin;
  claims["exp"] = (Now() + kTokenLifetime).time_since_epoch().count();
  claims["name"] = user.Name;
  return signingKey().Sign(claims);
}

std::string fromCookie(const lib::http::Request& r) {
  auto session = store().Read(r.Header("Cookie"), kCookie, Now());
  if (!session) return {};
  auto token = session.value().find("token");
  return token == session.value().end() ? std::string() : token->second;
}

lib::http::Handler loginHandler() {
  return [](lib::http::Request& r, lib::http::Response& w) {
    if (r.Method() == "GET") {
      renderer::Render(w, "login", "login");
      return;
    }
    if (r.Method() != "POST") return;
    std::string address = ClientAddress(r), username = Credential(r, "username");
    auto& throttle = loginThrottle();
    auto now = Throttle::Clock::now();
    if (auto refusal = throttle.Check(address, username, now))
      return Refuse(w, address, username, *refusal);
    std::string token;
    try {
      token = getToken(username, Credential(r, "password"));
    } catch (const lib::Error& e) {
      throttle.Failed(address, username, now);
      return LoginFailed(w, e.what());
    }
    throttle.Succeeded(address, username);
    auto session = store().Read(r.Header("Cookie"), kCookie, Now());
    if (!session) return LoginFailed(w, std::string(lib::session::Message(session.error())));
    lib::session::Values values = std::move(session).value();
    values["token"] = token;
    if (auto cookie = store().Save(kCookie, values, Now()))
      w.AddHeader("Set-Cookie", cookie.value());
    // The note is written as for a GET although this is a POST.
    lib::http::Request as_get;
    lib::http::Redirect(w, as_get, "/teachers", 303);
  };
}

lib::http::Handler logoutHandler() {
  return [](lib::http::Request& r, lib::http::Response& w) {
    auto session = store().Read(r.Header("Cookie"), kCookie, Now());
    if (!session) {
      w.SetStatus(500);
      w.SetHeader("Content-Type", "text/plain; charset=utf-8");
      w.SetHeader("X-Content-Type-Options", "nosniff");
      w.Write(lib::session::Message(session.error()));
      w.Write("\n");
      return;
    }
    lib::session::Values values = std::move(session).value();
    values["token"] = "";
    if (auto cookie = store().Save(kCookie, values, Now()))
      w.AddHeader("Set-Cookie", cookie.value());
    lib::http::Redirect(w, r, "/", 303);
  };
}

}  // namespace api
