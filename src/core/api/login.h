#pragma once
// The one administrator account: login, logout and the token in the session cookie.
#include <string>

#include "lib/http/request.h"
#include "lib/http/response.h"

namespace api {

struct User {
  std::string Name;
  bool Admin = false;
};

// The administrator when the credentials are the settings' (exact texts, compared in constant
// time); throws lib::Error "Authentication failed!" otherwise.
User queryDB(const std::string& username, const std::string& password);

// The signed token of the authenticated user: claims "admin", "name" and "exp" (now + 86400 s).
std::string getToken(const std::string& username, const std::string& password);

// The token text held by the request's "login-session" cookie, or empty; never fails.
std::string fromCookie(const lib::http::Request& r);

lib::http::Handler loginHandler();
lib::http::Handler logoutHandler();

}  // namespace api
