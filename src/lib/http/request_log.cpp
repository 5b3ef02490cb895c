#include "lib/http/request_log.h"

#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "lib/http/escape.h"
#include "lib/http/response.h"
#include "lib/http/router.h"

namespace lib::http {

namespace {

// "host:port" and "[v6]:port" lose the port; anything else stays whole.
std::string_view ClientHost(std::string_view addr) {
  if (addr.starts_with('[')) {
    std::size_t close = addr.find(']');
    if (close != std::string_view::npos && close + 1 < addr.size() && addr[close + 1] == ':' &&
        addr.find(']', close + 1) == std::string_view::npos) {
      return addr.substr(1, close - 1);
    }
    return addr;
  }
  std::size_t colon = addr.find(':');
  if (colon == std::string_view::npos || addr.find(':', colon + 1) != std::string_view::npos) {
    return addr;
  }
  return addr.substr(0, colon);
}

}  // namespace

void WriteToStdout(std::string_view line) {
  while (!line.empty()) {
    ssize_t written = ::write(STDOUT_FILENO, line.data(), line.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    line.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::tm LocalTime(std::chrono::system_clock::time_point when) {
  std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

std::string FormatLogLine(const Request& request, const std::tm& arrival, int status,
                          std::size_t body_size) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string target = request.Target();
  if (target.empty()) target = UrlWithPath(request, request.Path());
  // The user name is decoded from the target, so it is escaped like the target itself.
  std::string user = request.UrlUser().empty() ? std::string("-") : EscapeText(request.UrlUser());
  long offset_minutes = arrival.tm_gmtoff / 60;
  char sign = offset_minutes < 0 ? '-' : '+';
  if (offset_minutes < 0) offset_minutes = -offset_minutes;
  const int month = arrival.tm_mon >= 0 && arrival.tm_mon < 12 ? arrival.tm_mon : 0;
  return fmt::format("{} - {} [{:02}/{}/{:04}:{:02}:{:02}:{:02} {}{:02}{:02}] \"{} {} {}\" {} {}\n",
                     ClientHost(request.RemoteAddr()), user, arrival.tm_mday, kMonths[month],
                     arrival.tm_year + 1900, arrival.tm_hour, arrival.tm_min, arrival.tm_sec, sign,
                     offset_minutes / 60, offset_minutes % 60, request.Method(), EscapeText(target),
                     request.Proto(), status == 0 ? 200 : status, body_size);
}

Handler RequestLogger(Handler next, LogSink sink) {
  return [next = std::move(next), sink = std::move(sink)](Request& request, Response& response) {
    const std::tm arrival = LocalTime(std::chrono::system_clock::now());
    try {
      next(request, response);
    } catch (...) {
      sink(FormatLogLine(request, arrival, 500, 0));
      throw;
    }
    sink(FormatLogLine(request, arrival, response.Status(), response.Body().size()));
  };
}

Gate LoggedGate(Gate next, LogSink sink) {
  return [next = std::move(next), sink = std::move(sink)](const Request& head, Response& refusal) {
    const std::tm arrival = LocalTime(std::chrono::system_clock::now());
    Admission admission = next(head, refusal);
    if (!admission.admitted) {
      sink(FormatLogLine(head, arrival, refusal.Status(), refusal.Body().size()));
    }
    return admission;
  };
}

}  // namespace lib::http
