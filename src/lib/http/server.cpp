#include "lib/http/server.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <exception>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "lib/error.h"
#include "lib/http/escape.h"
#include "lib/http/response.h"
#include "lib/http/status.h"
#include "lib/log/log.h"

namespace lib::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

struct Server::State {
  Handler handler;
  ServerOptions options;
  asio::io_context io;
  std::optional<tcp::acceptor> acceptor;

  std::mutex mu;
  std::condition_variable changed;
  bool stopping = false;
  bool serving = false;
  std::set<int> open_sockets;  // so Stop can wake the threads blocked reading them
};

namespace {

std::string PeerAddress(const tcp::socket& socket) {
  beast::error_code ec;
  tcp::endpoint peer = socket.remote_endpoint(ec);
  if (ec) return "";
  asio::ip::address addr = peer.address();
  // A dual-stack socket sees IPv4 clients as ::ffff:a.b.c.d; they are IPv4 clients.
  if (addr.is_v6() && addr.to_v6().is_v4_mapped()) {
    addr = asio::ip::make_address_v4(asio::ip::v4_mapped, addr.to_v6());
  }
  std::string host = addr.to_string();
  if (addr.is_v6()) host = "[" + host + "]";
  return host + ":" + std::to_string(peer.port());
}

std::string HttpDateNow() {
  std::time_t now = std::time(nullptr);
  std::tm gmt{};
  gmtime_r(&now, &gmt);
  char text[64];
  std::size_t n = std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &gmt);
  return std::string(text, n);
}

bool ValidHeaderName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f || c == ':') return false;
  }
  return true;
}

// A line break inside a value would start a header of the client's choosing.
std::string SafeHeaderValue(std::string_view value) {
  std::string out(value);
  for (char& c : out) {
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  }
  return out;
}

using BeastResponse = bhttp::response<bhttp::string_body>;

BeastResponse ToBeast(Response& response, unsigned version, bool head, bool keep_alive) {
  const int status = response.Status() == 0 ? 200 : response.Status();
  BeastResponse out;
  out.version(version);
  out.result(static_cast<unsigned>(status));
  std::string_view reason = StatusText(status);
  out.reason(reason.empty() ? "status code " + std::to_string(status) : std::string(reason));
  bool has_date = false;
  for (const auto& [name, value] : response.Headers()) {
    if (!ValidHeaderName(name) || EqualsIgnoreCase(name, "Content-Length") ||
        EqualsIgnoreCase(name, "Transfer-Encoding") || EqualsIgnoreCase(name, "Connection")) {
      continue;
    }
    if (EqualsIgnoreCase(name, "Date")) has_date = true;
    out.insert(name, SafeHeaderValue(value));
  }
  if (!has_date) out.set(bhttp::field::date, HttpDateNow());
  const bool bodiless = status < 200 || status == 204 || status == 304;
  if (!bodiless) {
    if (head) {
      out.content_length(response.Body().size());
    } else {
      out.body() = std::move(response.MutableBody());
      out.prepare_payload();
    }
  }
  out.keep_alive(keep_alive);
  return out;
}

Response PlainReply(int status) {
  Response response;
  response.SetStatus(status);
  response.SetHeader("Content-Type", "text/plain; charset=utf-8");
  response.Write(std::to_string(status) + " " + std::string(StatusText(status)) + "\n");
  return response;
}

// Closes our side first and reads what the client still sends for a moment, so that a reply
// written before the request was read whole (413) reaches the client instead of being lost to a
// reset.
void LingeringClose(tcp::socket& socket) {
  const int fd = socket.native_handle();
  ::shutdown(fd, SHUT_WR);
  timeval timeout{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  char scratch[16384];
  while (std::chrono::steady_clock::now() < deadline) {
    ssize_t n = ::recv(fd, scratch, sizeof scratch, 0);
    if (n <= 0) break;
  }
}

void Send(tcp::socket& socket, Response response, unsigned version) {
  BeastResponse out = ToBeast(response, version, false, false);
  beast::error_code ec;
  bhttp::write(socket, out, ec);
}

// Runs the handler; any failure of it becomes a plain 500 and a line in the application log.
Response RunHandler(const Handler& handler, Request& request) {
  Response response;
  std::string failure;
  try {
    handler(request, response);
    const int status = response.Status();
    if (status != 0 && (status < 100 || status > 999)) {
      failure = "invalid status code " + std::to_string(status);
    }
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown exception";
  }
  if (failure.empty()) return response;
  lib::log::Print("http: failure serving " + request.RemoteAddr() + ": " + failure);
  return PlainReply(500);
}

bool IsParseError(const beast::error_code& ec) {
  return ec.category() == bhttp::make_error_code(bhttp::error::bad_method).category() &&
         ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message;
}

// Serves requests on one connection until either side ends it.
void ServeConnection(Server::State& state, tcp::socket& socket) {
  const std::string peer = PeerAddress(socket);
  beast::flat_buffer buffer;
  for (;;) {
    bhttp::request_parser<bhttp::string_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(state.options.max_header_bytes));
    parser.body_limit(state.options.max_body_bytes);
    beast::error_code ec;
    bhttp::read_header(socket, buffer, parser, ec);
    if (!ec && !parser.is_done()) {
      if (bhttp::token_list(parser.get()[bhttp::field::expect]).exists("100-continue")) {
        static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        asio::write(socket, asio::buffer(kContinue.data(), kContinue.size()), ec);
      }
      if (!ec) bhttp::read(socket, buffer, parser, ec);
    }
    if (ec) {
      const unsigned version = parser.is_header_done() ? parser.get().version() : 11;
      if (ec == bhttp::error::body_limit) {
        Send(socket, PlainReply(413), version);
      } else if (ec == bhttp::error::header_limit) {
        Send(socket, PlainReply(431), version);
      } else if (IsParseError(ec)) {
        Send(socket, PlainReply(400), version);
      } else {
        return;  // the client went away
      }
      LingeringClose(socket);
      return;
    }

    auto& message = parser.get();
    Request request;
    request.SetMethod(std::string(message.method_string()));
    request.SetProto(message.version() == 10 ? "HTTP/1.0" : "HTTP/1.1");
    request.SetRemoteAddr(peer);
    if (!request.SetTarget(std::string(message.target()))) {
      Send(socket, PlainReply(400), message.version());
      LingeringClose(socket);
      return;
    }
    for (const auto& field : message) {
      request.MutableHeaders().Add(field.name_string(), field.value());
    }
    request.SetBody(std::move(message.body()));
    const bool keep_alive = message.keep_alive();
    const unsigned version = message.version();

    Response response = RunHandler(state.handler, request);
    const bool close = !keep_alive || EqualsIgnoreCase(response.Header("Connection"), "close");
    BeastResponse out = ToBeast(response, version, request.Method() == "HEAD", !close);
    bhttp::write(socket, out, ec);
    if (ec) return;
    if (close) {
      LingeringClose(socket);
      return;
    }
  }
}

bool IsTemporaryAcceptError(const beast::error_code& ec) {
  switch (ec.value()) {
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
    case ECONNABORTED:
    case EINTR:
    case EPROTO:
    case EAGAIN:
      return ec.category() == asio::error::get_system_category();
    default:
      return false;
  }
}

}  // namespace

Server::Server(Handler handler, ServerOptions options) : state_(std::make_shared<State>()) {
  state_->handler = std::move(handler);
  state_->options = options;
}

Server::~Server() {
  Stop();
}

void Server::Listen(std::string_view address) {
  auto fail = [&](std::string_view what) -> void {
    throw lib::Error("listen tcp " + std::string(address) + ": " + std::string(what));
  };
  std::string host, port;
  if (address.starts_with('[')) {
    std::size_t close = address.find(']');
    if (close == std::string_view::npos || close + 1 >= address.size() ||
        address[close + 1] != ':') {
      fail("address must be [host]:port");
    }
    host = std::string(address.substr(1, close - 1));
    port = std::string(address.substr(close + 2));
  } else {
    std::size_t colon = address.rfind(':');
    if (colon == std::string_view::npos) fail("missing port in address");
    host = std::string(address.substr(0, colon));
    port = std::string(address.substr(colon + 1));
    if (host.find(':') != std::string::npos) fail("too many colons in address");
  }
  if (port.empty() || port.size() > 5 ||
      port.find_first_not_of("0123456789") != std::string::npos || std::stoul(port) > 65535) {
    fail("invalid port " + Quote(port));
  }
  const auto port_number = static_cast<unsigned short>(std::stoul(port));

  std::vector<tcp::endpoint> endpoints;
  if (host.empty()) {
    endpoints.emplace_back(tcp::v6(), port_number);  // dual-stack where the system has IPv6
    endpoints.emplace_back(tcp::v4(), port_number);
  } else {
    tcp::resolver resolver(state_->io);
    beast::error_code ec;
    auto results = resolver.resolve(host, port, tcp::resolver::numeric_service, ec);
    if (ec) fail("lookup " + host + ": " + ec.message());
    for (const auto& entry : results) endpoints.push_back(entry.endpoint());
  }

  std::string last_error = "no address to listen on";
  for (const tcp::endpoint& endpoint : endpoints) {
    tcp::acceptor acceptor(state_->io);
    beast::error_code ec;
    std::string_view step = "socket";
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) {
      acceptor.set_option(asio::socket_base::reuse_address(true), ec);
      if (endpoint.protocol() == tcp::v6() && host.empty()) {
        acceptor.set_option(asio::ip::v6_only(false), ec);
      }
      step = "bind";
      acceptor.bind(endpoint, ec);
    }
    if (!ec) {
      step = "listen";
      acceptor.listen(asio::socket_base::max_listen_connections, ec);
    }
    if (!ec) {
      state_->acceptor.emplace(std::move(acceptor));
      return;
    }
    last_error = std::string(step) + ": " + ec.message();
    // Without IPv6 the IPv4 socket is the one to try; any other failure is the answer.
    if (!(host.empty() && endpoint.protocol() == tcp::v6() &&
          ec == asio::error::address_family_not_supported)) {
      break;
    }
  }
  fail(last_error);
}

int Server::Port() const {
  if (!state_->acceptor) return 0;
  beast::error_code ec;
  return state_->acceptor->local_endpoint(ec).port();
}

void Server::Serve() {
  State& state = *state_;
  if (!state.acceptor) throw lib::Error("serve: not listening");
  {
    std::lock_guard lock(state.mu);
    if (state.stopping) return;
    state.serving = true;
  }
  struct Done {
    State& state;
    ~Done() {
      std::lock_guard lock(state.mu);
      state.serving = false;
      state.changed.notify_all();
    }
  } done{state};

  auto delay = std::chrono::milliseconds(0);
  for (;;) {
    tcp::socket socket(state.io);
    beast::error_code ec;
    state.acceptor->accept(socket, ec);
    {
      std::lock_guard lock(state.mu);
      if (state.stopping) return;
    }
    if (ec) {
      if (!IsTemporaryAcceptError(ec)) throw lib::Error("accept: " + ec.message());
      // Out of descriptors or memory: wait for connections to end instead of spinning.
      delay = delay == std::chrono::milliseconds(0)
                  ? std::chrono::milliseconds(5)
                  : std::min(delay * 2, std::chrono::milliseconds(1000));
      lib::log::Print("http: accept error: " + ec.message() + "; retrying");
      std::this_thread::sleep_for(delay);
      continue;
    }
    delay = std::chrono::milliseconds(0);
    socket.set_option(tcp::no_delay(true), ec);

    const int fd = socket.native_handle();
    {
      std::lock_guard lock(state.mu);
      state.open_sockets.insert(fd);
    }
    try {
      std::thread([keep = state_, socket = std::move(socket)]() mutable {
        try {
          ServeConnection(*keep, socket);
        } catch (const std::exception& e) {
          lib::log::Print(std::string("http: connection failed: ") + e.what());
        }
        std::lock_guard lock(keep->mu);
        keep->open_sockets.erase(socket.native_handle());
        beast::error_code ignored;
        socket.close(ignored);
        keep->changed.notify_all();
      }).detach();
    } catch (const std::system_error& e) {
      // No thread for this connection: the socket was moved into the failed lambda and is closed
      // with it.
      std::lock_guard lock(state.mu);
      state.open_sockets.erase(fd);
      lib::log::Print(std::string("http: cannot start a connection thread: ") + e.what());
    }
  }
}

void Server::Stop() {
  State& state = *state_;
  std::unique_lock lock(state.mu);
  state.stopping = true;
  if (state.acceptor) ::shutdown(state.acceptor->native_handle(), SHUT_RDWR);
  for (int fd : state.open_sockets) ::shutdown(fd, SHUT_RDWR);
  state.changed.wait(lock, [&] { return !state.serving && state.open_sockets.empty(); });
}

}  // namespace lib::http
