#include "lib/http/server.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/error.hpp>

#include "lib/error.h"
#include "lib/http/escape.h"
#include "lib/http/internal/connection.h"
#include "lib/log/log.h"

namespace lib::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

// What the server holds beside what it shares with its connections: the threads and their
// io_contexts, and the listening socket.
struct Server::State : Shared {
  // One io_context per thread: each connection stays on one, so its steps never run at once and
  // need no strand.
  std::vector<std::unique_ptr<asio::io_context>> ios;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keep_running;
  std::size_t next_io = 0;
  std::optional<tcp::acceptor> acceptor;
  std::optional<asio::steady_timer> accept_retry;
  // Connections the descriptor limit leaves room for, after the reserve (set by Listen).
  std::size_t descriptor_room = static_cast<std::size_t>(-1);
  bool serving = false;        // under mu
  std::string accept_failure;  // under mu

  asio::io_context& Io() { return *ios[0]; }
};

namespace {

bool IsTemporaryAcceptError(const beast::error_code& ec) {
  if (ec.category() != asio::error::get_system_category()) return false;
  switch (ec.value()) {
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
    case ECONNABORTED:
    case EINTR:
    case EPROTO:
    case EAGAIN:
      return true;
    default:
      return false;
  }
}

// Raises the soft limit of open descriptors to the hard one and returns how many more may be
// opened beyond those open now.
std::size_t RaiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return static_cast<std::size_t>(-1);
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur == RLIM_INFINITY) return static_cast<std::size_t>(-1);
  std::error_code ec;
  std::size_t open = 0;
  for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end;
       it.increment(ec))
    ++open;
  const auto total = static_cast<std::size_t>(limit.rlim_cur);
  return total > open ? total - open : 0;
}

// Connections taken from the backlog at one wake of the accepting thread.
constexpr int kAcceptsPerWake = 256;

void Accept(const std::shared_ptr<Server::State>& state);

void AcceptLater(const std::shared_ptr<Server::State>& state, std::chrono::milliseconds delay) {
  state->accept_retry->expires_after(delay);
  state->accept_retry->async_wait([state](beast::error_code ec) {
    if (!ec) Accept(state);
  });
}

// Takes one connection waiting in the backlog; false when none is waiting or accepting failed
// (and a retry is arranged).
bool AcceptOne(const std::shared_ptr<Server::State>& state) {
  asio::io_context& io = *state->ios[state->next_io];
  tcp::socket socket(io);
  beast::error_code ec;
  state->acceptor->accept(socket, ec);
  if (ec == asio::error::would_block || ec == asio::error::try_again) {
    Accept(state);
    return false;
  }
  if (ec) {
    if (!IsTemporaryAcceptError(ec)) {
      std::lock_guard lock(state->mu);
      state->accept_failure = "accept: " + ec.message();
      for (auto& each : state->ios) each->stop();
      return false;
    }
    if ((ec.value() == EMFILE || ec.value() == ENFILE) && CloseLongestIdle(*state)) {
      // The descriptor is free once the connection's own thread has closed it.
      AcceptLater(state, std::chrono::milliseconds(1));
      return false;
    }
    lib::log::Print("http: accept error: " + ec.message() + "; retrying");
    AcceptLater(state, std::chrono::milliseconds(50));
    return false;
  }
  state->next_io = (state->next_io + 1) % state->ios.size();
  // Programs the application starts must not inherit a client's connection.
  ::fcntl(socket.native_handle(), F_SETFD, FD_CLOEXEC);
  const bool over = ++state->open > state->options.max_connections;
  StartConnection(state, std::move(socket), over);
  return true;
}

// Waits until a client is in the backlog, then takes every one waiting (a bounded number): the
// thread that accepts also serves its share of connections, and a crowd let in one per round
// of its queue would wait seconds to be let in at all.
void Accept(const std::shared_ptr<Server::State>& state) {
  state->acceptor->async_wait(tcp::acceptor::wait_read, [state](beast::error_code ec) {
    if (ec == asio::error::operation_aborted || !state->acceptor->is_open()) return;
    for (int taken = 0; taken < kAcceptsPerWake; ++taken) {
      // At the room the descriptor limit leaves, the next client waits in the backlog until
      // one gives way: clients give way before the database does, and nothing accepted past
      // the room holds a descriptor while it is being refused.
      if (state->open >= state->descriptor_room) {
        const bool closing = CloseLongestIdle(*state);
        return AcceptLater(state, std::chrono::milliseconds(closing ? 1 : 10));
      }
      if (!AcceptOne(state)) return;
    }
    // More may be waiting: they come next, after what the thread already has queued.
    asio::post(state->Io(), [state] {
      if (state->acceptor->is_open()) Accept(state);
    });
  });
}

}  // namespace

Server::Server(Handler handler, ServerOptions options) : state_(std::make_shared<State>()) {
  state_->handler = std::move(handler);
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  if (options.io_threads == 0) options.io_threads = std::min<std::size_t>(4, cores);
  if (options.workers == 0) options.workers = std::max<std::size_t>(4, 2 * cores);
  state_->options = std::move(options);
  for (std::size_t i = 0; i < state_->options.io_threads; ++i) {
    state_->ios.push_back(std::make_unique<asio::io_context>(1));
    state_->keep_running.push_back(asio::make_work_guard(*state_->ios.back()));
  }
  state_->workers = std::make_unique<asio::thread_pool>(state_->options.workers);
  state_->accept_retry.emplace(state_->Io());
}

Server::~Server() {
  Stop();
  state_->workers->join();
  // What is still queued (when Serve never ran) holds the state; running it lets go.
  for (auto& io : state_->ios) {
    io->restart();
    io->run();
  }
}

void Server::Listen(std::string_view address) {
  const std::size_t free = RaiseDescriptorLimit();
  const std::size_t reserved = state_->options.reserved_descriptors;
  // The listening sockets take a few of the free ones too.
  state_->descriptor_room = free > reserved + 8 ? free - reserved - 8 : 1;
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
    tcp::resolver resolver(state_->Io());
    beast::error_code ec;
    auto results = resolver.resolve(host, port, tcp::resolver::numeric_service, ec);
    if (ec) fail("lookup " + host + ": " + ec.message());
    for (const auto& entry : results) endpoints.push_back(entry.endpoint());
  }

  std::string last_error = "no address to listen on";
  for (const tcp::endpoint& endpoint : endpoints) {
    tcp::acceptor acceptor(state_->Io());
    beast::error_code ec;
    std::string_view step = "socket";
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) {
      // A child that kept the listening socket would hold the port after we are gone.
      ::fcntl(acceptor.native_handle(), F_SETFD, FD_CLOEXEC);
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
      acceptor.non_blocking(true, ec);  // accepts until the backlog is empty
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
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < state.ios.size(); ++i) {
    threads.emplace_back([io = state.ios[i].get()] { io->run(); });
  }
  asio::post(state.Io(), [keep = state_] { Accept(keep); });
  state.Io().run();
  for (auto& io : state.ios) io->stop();
  for (std::thread& t : threads) t.join();

  std::string failure;
  {
    std::lock_guard lock(state.mu);
    state.serving = false;
    failure = state.accept_failure;
    state.changed.notify_all();
  }
  if (!failure.empty()) throw lib::Error(failure);
}

void Server::Stop() {
  State& state = *state_;
  bool first = false;
  {
    std::lock_guard lock(state.mu);
    first = !state.stopping;
    state.stopping = true;
  }
  asio::post(state.Io(), [keep = state_] {
    beast::error_code ignored;
    if (keep->acceptor) keep->acceptor->close(ignored);
    keep->accept_retry->cancel();
  });
  if (first) CloseConnections(state);
  // Running handlers finish and their replies go out (or fail on the closed sockets); the
  // threads then run out of work and Serve returns.
  std::unique_lock lock(state.mu);
  state.changed.wait(lock, [&] { return state.busy == 0; });
  for (auto& guard : state.keep_running) guard.reset();
  state.changed.wait(lock, [&] { return !state.serving; });
}

}  // namespace lib::http
