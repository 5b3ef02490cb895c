#pragma once
// The request log: one line per request in the Common Log Format, written after the handler
// finished, whole, in one write.
#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "lib/http/admission.h"
#include "lib/http/request.h"

namespace lib::http {

// Where finished lines go; each call gets one whole line.
using LogSink = std::function<void(std::string_view line)>;

// Writes the line to standard output in one write(2).
void WriteToStdout(std::string_view line);

// `host - user [02/Jan/2006:15:04:05 -0700] "GET /target HTTP/1.1" 200 1234\n`: the peer's host
// without the port, the target's user name or "-", the arrival in local time (tm_gmtoff gives the
// zone), the request line with the target escaped, the status (200 when 0) and the body size.
std::string FormatLogLine(const Request& request, const std::tm& arrival, int status,
                          std::size_t body_size);

// The arrival time broken down in the local zone.
std::tm LocalTime(std::chrono::system_clock::time_point when);

// Runs the handler and then logs its request. A handler that throws is logged with status 500
// before the failure goes on to the server.
Handler RequestLogger(Handler next, LogSink sink = WriteToStdout);

// Logs the requests the gate refuses before their body is read: their handler never runs, so the
// line is written here.
Gate LoggedGate(Gate next, LogSink sink = WriteToStdout);

}  // namespace lib::http
