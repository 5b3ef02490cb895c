#include "lib/http/request_log.h"

#include <unistd.h>

#include <algorithm>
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
  // Every request asks, and the zone lookup takes a process-wide lock: each thread keeps the
  // second it broke down last.
  thread_local std::time_t last = -1;
  thread_local std::tm local{};
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  if (t != last) {
    localtime_r(&t, &local);
    last = t;
  }
  return local;
}

namespace {

// "[02/Jan/2006:15:04:05 -0700]"; each thread keeps the text of the second it wrote last.
std::string_view Bracketed(const std::tm& t) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  thread_local std::tm last{};
  thread_local char text[64];
  thread_local std::size_t size = 0;  // none yet
  if (size == 0 || t.tm_sec != last.tm_sec || t.tm_min != last.tm_min ||
      t.tm_hour != last.tm_hour || t.tm_mday != last.tm_mday || t.tm_mon != last.tm_mon ||
      t.tm_year != last.tm_year || t.tm_gmtoff != last.tm_gmtoff) {
    long offset_minutes = t.tm_gmtoff / 60;
    const char sign = offset_minutes < 0 ? '-' : '+';
    if (offset_minutes < 0) offset_minutes = -offset_minutes;
    const int month = t.tm_mon >= 0 && t.tm_mon < 12 ? t.tm_mon : 0;
    size = fmt::format_to_n(text, sizeof text, "[{:02}/{}/{:04}:{:02}:{:02}:{:02} {}{:02}{:02}]",
                            t.tm_mday, kMonths[month], t.tm_year + 1900, t.tm_hour, t.tm_min,
                            t.tm_sec, sign, offset_minutes / 60, offset_minutes % 60)
               .size;
    size = std::min(size, sizeof text);
    last = t;
  }
  return {text, size};
}

}  // namespace

std::string FormatLogLine(const Request& request, const std::tm& arrival, int status,
                          std::size_t body_size) {
  std::string shown = request.LoggedTarget();
  if (shown.empty()) {
    shown = request.Target().empty() ? UrlWithPath(request, request.Path()) : request.Target();
  }
  const std::string target = EscapeText(shown);

  std::string line;
  line.reserve(96 + target.size());
  line += ClientHost(request.RemoteAddr());
  line += " - ";
  // The user name is decoded from the target, so it is escaped like the target itself.
  line += request.UrlUser().empty() ? std::string("-") : EscapeText(request.UrlUser());
  line += ' ';
  line += Bracketed(arrival);
  line += " \"";
  line += request.Method();
  line += ' ';
  line += target;
  line += ' ';
  line += request.Proto();
  line += "\" ";
  line += std::to_string(status == 0 ? 200 : status);
  line += ' ';
  line += std::to_string(body_size);
  line += '\n';
  return line;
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
  return [next = std::move(next), sink = std::move(sink)](Request& head, Response& refusal) {
    const std::tm arrival = LocalTime(std::chrono::system_clock::now());
    Admission admission = next(head, refusal);
    if (!admission.admitted) {
      sink(FormatLogLine(head, arrival, refusal.Status(), refusal.Body().size()));
    }
    return admission;
  };
}

}  // namespace lib::http
