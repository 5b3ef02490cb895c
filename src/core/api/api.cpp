#include "core/api/api.h"

#include <fmt/format.h>
#include <boost/stacktrace.hpp>

#include <sstream>

#include "core/api/classes.h"
#include "core/api/import.h"
#include "core/api/login.h"
#include "core/api/subjects.h"
#include "core/api/teachers.h"
#include "core/config/config.h"
#include "lib/error.h"
#include "lib/http/file_server.h"
#include "lib/http/redirect.h"
#include "lib/http/router.h"
#include "lib/log/log.h"

namespace api {
namespace {

std::unique_ptr<lib::session::Store> the_store;
std::unique_ptr<lib::jwt::Hs256> the_signer;

using lib::http::Handler;
using lib::http::Request;
using lib::http::Response;

std::chrono::sys_seconds Now() {
  return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

std::string Describe(const boost::stacktrace::stacktrace& stack) {
  std::ostringstream out;
  out << stack;
  return out.str();
}

void FailureReply(Response& w, const std::string& message, const std::string& stack) {
  std::string text = fmt::format("PANIC: {}\n\n== STACKTRACE ==\n{}", message, stack);
  lib::log::Print(text);
  // Nothing has been sent yet (replies are buffered), so the half-built page is dropped whole.
  w = Response();
  w.SetStatus(500);
  w.SetHeader("Content-Type", "text/plain; charset=utf-8");
  w.SetHeader("X-Content-Type-Options", "nosniff");
  w.Write(text);
  w.Write("\n");
}

}  // namespace

void Setup() {
  the_store = std::make_unique<lib::session::Store>(config::SessionStoreKey);
  the_signer = std::make_unique<lib::jwt::Hs256>(config::TokenSigningKey);
}

const lib::session::Store& store() {
  if (!the_store) throw lib::Error("api::store() before api::Setup()");
  return *the_store;
}
const lib::jwt::Hs256& signingKey() {
  if (!the_signer) throw lib::Error("api::signingKey() before api::Setup()");
  return *the_signer;
}

Handler recoverHandler(Handler next) {
  return [next = std::move(next)](Request& r, Response& w) {
    try {
      next(r, w);
    } catch (const lib::Error& e) {
      FailureReply(w, e.what(), Describe(e.Stack()));
    } catch (const std::exception& e) {
      // Thrown by code outside ours: the stack of the catching frame is the best there is.
      FailureReply(w, e.what(), Describe(boost::stacktrace::stacktrace()));
    }
  };
}

void onError(Response& w, const Request& r) {
  lib::http::Redirect(w, r, "/login", 307);
}

Handler jwtMiddleware(Handler next) {
  return [next = std::move(next)](Request& r, Response& w) {
    std::string token = fromCookie(r);
    if (token.empty()) return onError(w, r);
    auto verified = signingKey().Verify(token, Now());
    if (!verified) return onError(w, r);
    r.Attach("user", std::move(verified).value());
    next(r, w);
  };
}

Handler Handlers() {
  auto router = std::make_shared<lib::http::Router>();
  auto open = [&](std::string_view pattern, Handler h) { router->Handle(pattern, std::move(h)); };
  auto page = [&](std::string_view pattern, std::vector<std::string> methods, Handler h) {
    router->Handle(pattern, jwtMiddleware(recoverHandler(std::move(h))), std::move(methods));
  };
  const std::vector<std::string> any, post = {"POST"};

  // The first route that matches wins; keep the table in this order.
  open("/login", loginHandler());
  open("/logout", logoutHandler());
  page("/teachers", any, teachersHandler());
  page("/teachers/import", post, teachersImportHandler());
  page("/subjects", any, subjectsHandler());
  page("/subjects/import", post, subjectsImportHandler());
  page("/classes", any, classesHandler());
  page("/classes/import", post, classesImportHandler());
  router->HandlePrefix("/", lib::http::FileServer("./dist/"));
  return [router](Request& r, Response& w) { (*router)(r, w); };
}

}  // namespace api
