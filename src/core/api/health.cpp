#include "core/api/health.h"

#include <exception>
#include <map>
#include <string>
#include <string_view>

#include "core/api/failure_page.h"
#include "lib/http/response.h"
#include "orm/db.h"

namespace api {
namespace {

// The values of the named server variables or status values that exist ("SHOW GLOBAL <kind>").
std::map<std::string, std::string, std::less<>> serverValues(lib::sql::Connection& c,
                                                             std::string_view show) {
  std::map<std::string, std::string, std::less<>> values;
  c.Query(show, {}, [&](const lib::sql::Row& row) {
    values[std::string(row.Text(0))] = std::string(row.Text(1));
  });
  return values;
}

// What keeps the database from serving, or "" when nothing does. On a node of a cluster
// (wsrep_on), the node must also be ready and part of the primary component.
std::string databaseProblem() {
  return orm::currDB.WithConnection([](lib::sql::Connection& c) -> std::string {
    const auto on = serverValues(c, "SHOW GLOBAL VARIABLES WHERE Variable_name = 'wsrep_on'");
    if (auto found = on.find("wsrep_on"); found == on.end() || found->second != "ON") return "";
    const auto status = serverValues(
        c, "SHOW GLOBAL STATUS WHERE Variable_name IN ('wsrep_ready', 'wsrep_cluster_status')");
    if (auto ready = status.find("wsrep_ready"); ready != status.end() && ready->second != "ON") {
      return "this database node is not ready for statements (wsrep_ready is " + ready->second +
             ")";
    }
    if (auto cluster = status.find("wsrep_cluster_status");
        cluster != status.end() && cluster->second != "Primary") {
      return "this database node is not part of a primary cluster (wsrep_cluster_status is " +
             cluster->second + ")";
    }
    return "";
  });
}

}  // namespace

lib::http::Handler healthHandler() {
  return [](lib::http::Request&, lib::http::Response& w) {
    std::string problem;
    try {
      problem = databaseProblem();
    } catch (const std::exception& e) {
      problem = std::string("the database cannot be reached: ") + e.what();
    }
    w.SetHeader("Content-Type", "text/plain; charset=utf-8");
    w.SetHeader("Cache-Control", "no-store");
    if (problem.empty()) return w.Write("ok\n");
    w.SetStatus(503);
    w.SetHeader("Retry-After", std::string(kRetryAfter));
    w.Write(problem + "\n");
  };
}

}  // namespace api
