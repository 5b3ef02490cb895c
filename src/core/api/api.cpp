#include "core/api/api.h"

#include <fmt/format.h>

#include "core/api/activities.h"
#include "core/api/calendar.h"
#include "core/api/classes.h"
#include "core/api/cover.h"
#include "core/api/dashboard.h"
#include "core/api/deletion.h"
#include "core/api/documents.h"
#include "core/api/export.h"
#include "core/api/failure_page.h"
#include "core/api/health.h"
#include "core/api/import.h"
#include "core/api/import_existing.h"
#include "core/api/language.h"
#include "core/api/login.h"
#include "core/api/plan_copy.h"
#include "core/api/print.h"
#include "core/api/school.h"
#include "core/api/school_year.h"
#include "core/api/subjects.h"
#include "core/api/teachers.h"
#include "core/api/teachers_classes.h"
#include "core/api/teachers_subjects.h"
#include "core/api/timetable.h"
#include "core/api/timetable_import.h"
#include "core/api/week_fields.h"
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

void failureReply(Response& w, const lib::Error& e) {
  FailureReply(w, e.what(), lib::DescribeStack(e.Stack()));
}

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
      if (!failureAnswered(r, w, e, e.Stack())) failureReply(w, e);
    } catch (const std::exception& e) {
      // Thrown by code outside ours: the stack of the catching frame is the best there is.
      const lib::CallStack here = lib::CallStack::Here();
      if (!failureAnswered(r, w, e, here)) FailureReply(w, e.what(), lib::DescribeStack(here));
    }
  };
}

void onError(Response& w, const Request& r) {
  lib::http::Redirect(w, r, "/login", 307);
}

// Verifies the request's token and attaches the user it names; false without a valid one.
bool attachUser(Request& r) {
  std::string token = fromCookie(r);
  if (token.empty()) return false;
  auto verified = signingKey().Verify(token, Now());
  if (!verified) return false;
  r.Attach("user", std::move(verified).value());
  return true;
}

// A request whose head the gate already checked (tokenAdmits) carries its user.
Handler jwtMiddleware(Handler next) {
  return [next = std::move(next)](Request& r, Response& w) {
    if (!r.Attached("user") && !attachUser(r)) return onError(w, r);
    next(r, w);
  };
}

// The token check on the head alone, before any byte of the body is read; the user it finds is
// handed on to the handler with the request.
bool tokenAdmits(Request& r, Response& w) {
  if (attachUser(r)) return true;
  onError(w, r);
  return false;
}

std::shared_ptr<lib::http::Router> Routes() {
  auto router = std::make_shared<lib::http::Router>();
  // The login pages need no database: they run on the connection's own thread, so that a
  // database that does not answer, with every worker waiting on it, cannot hold them up.
  auto open = [&](std::string_view pattern, Handler h) {
    router->Handle(pattern, withLanguage(std::move(h)), {},
                   {.guard = {}, .max_body_bytes = 0, .quick = true});
  };
  auto page = [&](std::string_view pattern, std::vector<std::string> methods, Handler h,
                  std::size_t max_body_bytes = 0) {
    router->Handle(pattern,
                   withLanguage(jwtMiddleware(recoverHandler(notFoundPages(std::move(h))))),
                   std::move(methods),
                   {.guard = tokenAdmits, .max_body_bytes = max_body_bytes, .quick = false});
  };
  const auto upload = static_cast<std::size_t>(config::MaxUploadBytes);
  const std::vector<std::string> any, get = {"GET"}, post = {"POST"}, get_post = {"GET", "POST"},
                                      del = {"DELETE"}, deletion = {"GET", "POST", "DELETE"};

  // The first route that matches wins; keep the table in this order.
  open("/login", loginHandler());
  open("/logout", logoutHandler());
  open("/language", languageHandler());
  open("/healthz", healthHandler());
  page("/", any, dashboardHandler());
  page("/school/{id}", any, schoolShowHandler());
  page("/school/{id}/update", get_post, schoolUpdateHandler());
  page("/teachers/check_username/{username}", any, teachersCheckUsernameHandler());
  page("/teachers", any, teachersHandler());
  page("/teachers/add", get_post, teachersAddHandler());
  page("/teachers/{id}/delete", deletion, teachersDeleteHandler());
  page("/teachers/{id}", get, teacherShowHandler());
  page("/teachers/{id}/update", get_post, teacherUpdateHandler());
  page("/teachers/import", post, teachersImportHandler(), upload);
  page("/teachers/{id}/subjects/add", get, teacherSubjectsAdd());
  page("/teachers/{id}/subjects/add", post, teacherSubjectsAdd());
  page("/teachers/{id}/subjects/{subject_id}/delete", del, teachersSubjectsDelete());
  page("/teachers/{id}/classes/add", get, teacherClassesAdd());
  page("/teachers/{id}/classes/add", post, teacherClassesAdd());
  page("/teachers/{id}/classes/{class_id}/delete", del, teachersClassesDelete());
  page("/subjects", any, subjectsHandler());
  page("/subjects/add", get_post, subjectsAddHandler());
  page("/subjects/{id}", get, subjectsShowHandler());
  page("/subjects/{id}/update", get_post, subjectsUpdateHandler());
  page("/subjects/{id}/delete", deletion, subjectsDeleteHandler());
  page("/subjects/import", post, subjectsImportHandler(), upload);
  page("/activities", any, activitiesHandler());
  page("/activities/add", get_post, activitiesAddHandler());
  page("/activities/{id}/update", get_post, activitiesUpdateHandler());
  page("/activities/{id}/delete", deletion, activitiesDeleteHandler());
  page("/activities/import", post, activitiesImportHandler(), upload);
  page("/classes", any, classesHandler());
  page("/classes/add", get_post, classesAddHandler());
  page("/classes/{id}", get, classesShowHandler());
  page("/classes/{id}/update", get_post, classesUpdateHandler());
  page("/classes/{id}/delete", deletion, classesDeleteHandler());
  page("/classes/{id}/copy", get_post, classesCopyHandler());
  page("/classes/import", post, classesImportHandler(), upload);
  page("/undo/{kind}/{id}", post, undoHandler());
  page("/documents", any, documentsHandler());
  // Data out: CSV exports and printable sheets, under prefixes of their own.
  page("/export/classes.csv", get, classesExportHandler());
  page("/export/subjects.csv", get, subjectsExportHandler());
  page("/export/teachers.csv", get, teachersExportHandler());
  page("/export/activities.csv", get, activitiesExportHandler());
  page("/print/classes", get, classSheetsHandler());
  page("/print/classes/{id}", get, classSheetHandler());
  page("/print/teachers", get, teacherSheetsHandler());
  page("/print/teachers/{id}", get, teacherSheetHandler());
  // The timetable, generated by FET from the activities.
  page("/export/timetable.fet", get, exportTimetableHandler());
  page("/timetable", any, timetableHandler());
  page("/timetable/week", post, timetableWeekHandler());
  page("/timetable/generate", post, timetableGenerateHandler());
  page("/timetable/cancel", post, timetableCancelHandler());
  page("/timetable/status", get, timetableStatusHandler());
  page("/timetable/import", get_post, timetableImportHandler(), upload);
  page("/timetable/import/confirm", post, timetableImportConfirmHandler(), upload);
  page("/timetable/classes/{id}", get_post, timetableClassHandler());
  page("/timetable/teachers/{id}", get_post, timetableTeacherHandler());
  page("/timetable/versions/{id}", post, timetableVersionHandler());
  page("/timetable/files/{name}", get, timetableFileHandler());
  page("/teachers/{id}/availability", post, teacherAvailabilityHandler());
  page("/import/existing/{kind}", get, importExistingHandler());
  // The timetable published and covered: the school year, every grid printed at once, the
  // calendar feeds (read without login, by their secret link alone) and the day's covers.
  page("/timetable/year", get_post, schoolYearHandler());
  page("/timetable/print", get, timetablePrintHandler());
  page("/calendar/{kind}/{id}/renew", post, calendarRenewHandler());
  router->Handle("/calendar/{token}", recoverHandler(calendarFeedHandler()), get,
                 {.guard = {}, .max_body_bytes = 0, .quick = false});
  page("/cover", get, coverTodayHandler());
  page("/cover/{date}", get, coverHandler());
  page("/cover/{date}/absent", post, coverAbsentHandler());
  page("/cover/{date}/present", post, coverPresentHandler());
  page("/cover/{date}/assign", post, coverAssignHandler());
  page("/cover/{date}/unassign", post, coverUnassignHandler());
  page("/export/covers.csv", get, coversExportHandler());
  router->HandlePrefix("/", notFoundPages(lib::http::FileServer("./dist/")), any,
                       {.guard = {}, .max_body_bytes = 0, .quick = true});
  return router;
}

}  // namespace api
