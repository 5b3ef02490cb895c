#include "lib/http/internal/connection.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <ctime>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>

#include "lib/http/escape.h"
#include "lib/http/http_date.h"
#include "lib/http/internal/request_reader.h"
#include "lib/http/response.h"
#include "lib/http/status.h"
#include "lib/log/log.h"

namespace lib::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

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

// The Date header changes once a second; each thread formats it once per second.
const std::string& DateNow() {
  thread_local std::time_t last = -1;
  thread_local std::string text;
  const std::time_t now = std::time(nullptr);
  if (now != last) {
    last = now;
    text = HttpDate(std::chrono::sys_seconds{std::chrono::seconds{now}});
  }
  return text;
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
void AppendSafeValue(std::string& out, std::string_view value) {
  static constexpr std::string_view kBreaks("\r\n\0", 3);
  for (;;) {
    const std::size_t at = value.find_first_of(kBreaks);
    out += value.substr(0, at);
    if (at == std::string_view::npos) return;
    out += ' ';
    value.remove_prefix(at + 1);
  }
}

// The status line and header fields of the reply, with its framing, into `out` (whose room the
// connection keeps from reply to reply).
void WriteReplyHead(std::string& out, const Response& response, unsigned version, bool keep_alive) {
  const int status = response.Status() == 0 ? 200 : response.Status();
  out.clear();
  out += version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
  out += std::to_string(status);
  out += ' ';
  std::string_view reason = StatusText(status);
  if (reason.empty()) {
    out += "status code ";
    out += std::to_string(status);
  } else {
    out += reason;
  }
  out += "\r\n";
  bool has_date = false;
  for (const auto& [name, value] : response.Headers()) {
    if (!ValidHeaderName(name) || EqualsIgnoreCase(name, "Content-Length") ||
        EqualsIgnoreCase(name, "Transfer-Encoding") || EqualsIgnoreCase(name, "Connection")) {
      continue;
    }
    if (EqualsIgnoreCase(name, "Date")) has_date = true;
    out += name;
    out += ": ";
    AppendSafeValue(out, value);
    out += "\r\n";
  }
  if (!has_date) {
    out += "Date: ";
    out += DateNow();
    out += "\r\n";
  }
  const bool bodiless = status < 200 || status == 204 || status == 304;
  if (!bodiless) {
    out += "Content-Length: ";
    out += std::to_string(response.Body().size());
    out += "\r\n";
  }
  if (!keep_alive) {
    out += "Connection: close\r\n";
  } else if (version == 10) {
    out += "Connection: keep-alive\r\n";
  }
  out += "\r\n";
}

Response PlainReply(int status) {
  Response response;
  response.SetStatus(status);
  response.SetHeader("Content-Type", "text/plain; charset=utf-8");
  response.Write(std::to_string(status) + " " + std::string(StatusText(status)) + "\n");
  return response;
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

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A body framed by anything but a final "chunked" cannot be delimited the way every other party
// on the way delimits it: taking it as no body would run its bytes as the next request.
bool FramingIsSafe(const Headers& headers, unsigned version) {
  std::vector<std::string_view> codings;
  for (std::string_view value : headers.GetAll("Transfer-Encoding")) {
    while (!value.empty()) {
      std::size_t comma = value.find(',');
      std::string_view token = Trim(value.substr(0, comma));
      if (!token.empty()) codings.push_back(token);
      value = comma == std::string_view::npos ? std::string_view{} : value.substr(comma + 1);
    }
  }
  if (!headers.Has("Transfer-Encoding")) return true;
  if (version == 10 || codings.empty() || !EqualsIgnoreCase(codings.back(), "chunked")) {
    return false;
  }
  return std::count_if(codings.begin(), codings.end(),
                       [](std::string_view c) { return EqualsIgnoreCase(c, "chunked"); }) == 1;
}

}  // namespace

// One client connection: waits for a request, reads its head and body under their deadlines,
// has a worker run the handler, writes the reply, and starts over while the connection is kept.
// Every step runs on the connection's io_context, which one thread runs, but for the reply to a
// handler run on a worker: the worker writes it and starts the wait for the next request
// itself, so that a request crosses between threads once each way instead of twice. While the
// handler runs no step of the connection is pending but its timer's and a Close, and those two
// take `own_`, which the worker holds from the handler's return until it has handed the
// connection back (by starting an asynchronous step).
//
// The deadline of the current phase is a time point the steps move forward; the one timer of
// the connection is set again only when a deadline comes earlier than the timer's, so a request
// served at once costs no timer operation. A head that is already whole in the buffer is parsed
// and a reply that fits the socket's buffer is written on the spot, without a round through the
// io_context.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(std::shared_ptr<Shared> shared, tcp::socket socket)
      : shared_(std::move(shared)), socket_(std::move(socket)), timer_(socket_.get_executor()) {}

  ~Connection() {
    std::lock_guard lock(shared_->mu);
    if (registered_ != std::list<Connection*>::iterator{}) shared_->connections.erase(registered_);
    --shared_->open;
    shared_->changed.notify_all();
  }

  void Start(bool over_capacity) {
    {
      std::lock_guard lock(shared_->mu);
      if (shared_->stopping) return End();
      registered_ = shared_->connections.insert(shared_->connections.end(), this);
    }
    beast::error_code ignored;
    socket_.set_option(tcp::no_delay(true), ignored);
    socket_.non_blocking(true, ignored);  // for the replies written on the spot
    peer_ = PeerAddress(socket_);
    if (over_capacity) return Refuse(503);
    WaitForRequest();
  }

  asio::any_io_executor Executor() { return socket_.get_executor(); }

  // From any thread: ends the connection at its next step.
  void Close() {
    asio::post(socket_.get_executor(), [self = shared_from_this()] {
      std::lock_guard own(self->own_);
      self->End();
    });
  }

  // Since when the connection waits for a request; 0 while a request is in progress.
  Clock::rep IdleSince() const { return idle_since_.load(std::memory_order_relaxed); }
  // True for the one caller that takes the connection off the idle ones, to close it.
  bool ClaimIdle() { return idle_since_.exchange(0, std::memory_order_relaxed) != 0; }

 private:
  const ServerOptions& Options() const { return shared_->options; }

  void End() {
    beast::error_code ignored;
    socket_.close(ignored);
    timer_.cancel();
  }

  // The current phase must end by `when`; past it the socket is closed and the step waiting on
  // it fails with a timeout.
  void SetDeadline(Clock::time_point when) {
    deadline_ = when;
    if (when >= armed_) return;  // the timer goes off first and looks again
    armed_ = when;
    timer_.expires_at(when);
    // The timer does not keep the connection: once nothing else refers to it, it is gone.
    timer_.async_wait([weak = weak_from_this()](beast::error_code ec) {
      if (auto self = weak.lock()) {
        std::lock_guard own(self->own_);
        self->OnTimer(ec);
      }
    });
  }
  void SetDeadlineAfter(std::chrono::milliseconds d) { SetDeadline(Clock::now() + d); }
  void ClearDeadline() { deadline_ = Clock::time_point::max(); }

  void OnTimer(beast::error_code ec) {
    if (ec == asio::error::operation_aborted) return;  // set again, or the connection ended
    armed_ = Clock::time_point::max();
    if (deadline_ == Clock::time_point::max()) return;
    if (Clock::now() < deadline_) return SetDeadline(deadline_);
    timed_out_ = true;
    // The waiting step fails, but the socket stays open for the 408 that says why.
    beast::error_code ignored;
    socket_.cancel(ignored);
  }

  // The error a step sees: a step cut off by the deadline is a timeout.
  beast::error_code Seen(beast::error_code ec) const {
    return ec && timed_out_ ? beast::error_code(beast::error::timeout) : ec;
  }

  // No lock: only the rare search for the connection idle longest reads it.
  void SetIdle(bool idle) {
    idle_since_.store(idle ? std::max<Clock::rep>(1, Clock::now().time_since_epoch().count()) : 0,
                      std::memory_order_relaxed);
  }

  void WaitForRequest() {
    if (buffer_.size() > 0) return ReadHead();  // a pipelined request is already here
    SetIdle(true);
    SetDeadlineAfter(Options().idle_timeout);
    socket_.async_read_some(buffer_.prepare(16384),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              self->SetIdle(false);
                              if (ec) return self->End();
                              self->buffer_.commit(n);
                              self->ReadHead();
                            });
  }

  void ReadHead() {
    reader_.emplace(Options().max_memory_body_bytes, Options().temp_dir);
    reader_->header_limit(
        static_cast<std::uint32_t>(std::min<std::size_t>(Options().max_header_bytes, UINT32_MAX)));
    reader_->body_limit(boost::none);  // the route's limit is known only once the head is in
    // The head usually came whole with its first bytes; only a head still incomplete needs the
    // deadline and another read.
    beast::error_code ec;
    while (!reader_->is_header_done() && buffer_.size() > 0) {
      const std::size_t used = reader_->put(buffer_.data(), ec);
      buffer_.consume(used);
      if (ec) break;
    }
    if (ec && ec != bhttp::error::need_more) return OnHead(ec);
    if (reader_->is_header_done()) return OnHead({});
    SetDeadlineAfter(Options().header_timeout);
    bhttp::async_read_header(socket_, buffer_, *reader_,
                             [self = shared_from_this()](beast::error_code ec, std::size_t) {
                               self->OnHead(self->Seen(ec));
                             });
  }

  // Answers a request that failed to parse or timed out; silence only for a client that left.
  void OnReadFailure(beast::error_code ec) {
    if (ec == bhttp::error::header_limit) return Refuse(431);
    if (ec == bhttp::error::body_limit) return Refuse(413);
    if (ec == beast::error::timeout) return Refuse(408);
    if (ec == boost::system::errc::io_error && !reader_->store_failure.empty()) {
      lib::log::Print("http: " + reader_->store_failure);
      return Refuse(500);
    }
    if (IsParseError(ec)) return Refuse(400);
    End();
  }

  void OnHead(beast::error_code ec) {
    if (ec) return OnReadFailure(ec);
    RequestReader& r = *reader_;
    version_ = r.version;
    if (!FramingIsSafe(r.headers, r.version)) return Refuse(400);
    if (r.version == 11 && r.headers.GetAll("Host").size() != 1) return Refuse(400);
    // request_ is fresh: each reply ends by clearing it.
    request_.SetMethod(std::move(r.method));
    request_.SetProto(r.version == 10 ? "HTTP/1.0" : "HTTP/1.1");
    request_.SetRemoteAddr(peer_);
    if (!request_.SetTarget(std::move(r.target))) return Refuse(400);
    request_.MutableHeaders() = std::move(r.headers);
    keep_alive_ = r.keep_alive();

    admission_ = {};
    if (Options().gate) {
      Response refusal;
      try {
        admission_ = Options().gate(request_, refusal);
      } catch (const std::exception& e) {
        lib::log::Print(std::string("http: failure admitting a request: ") + e.what());
        return Refuse(500);
      }
      if (!admission_.admitted) {
        response_ = std::move(refusal);
        return Reply(/*close=*/true);
      }
    }
    if (r.is_done()) return Dispatch();

    const std::size_t limit =
        admission_.max_body_bytes ? admission_.max_body_bytes : Options().max_body_bytes;
    if (r.content_length() && *r.content_length() > limit) return Refuse(413);
    r.body_limit(limit);
    if (bhttp::token_list(request_.Header("Expect")).exists("100-continue")) {
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      SetDeadlineAfter(Options().body_timeout);
      return asio::async_write(socket_, asio::buffer(kContinue.data(), kContinue.size()),
                               [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                 if (ec) return self->End();
                                 self->ReadBody();
                               });
    }
    ReadBody();
  }

  // Parses what the buffer holds, then reads more until the body is whole. The parser holds back
  // a chunk-size line until its CRLF; one that ends in a bare LF is refused at once instead of
  // waiting for a CRLF the client will never send.
  void ReadBody() {
    beast::error_code ec;
    while (!reader_->is_done() && buffer_.size() > 0) {
      const std::size_t used = reader_->put(buffer_.data(), ec);
      buffer_.consume(used);
      if (ec || used == 0) break;
    }
    if (ec && ec != bhttp::error::need_more) return OnReadFailure(ec);
    if (reader_->is_done()) return Dispatch();
    if (reader_->chunked() && !ChunkLinesFramed()) return Refuse(400);
    SetDeadlineAfter(Options().body_timeout);
    socket_.async_read_some(buffer_.prepare(65536),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              // The client left or the deadline passed with the body unfinished.
                              if (ec) return self->OnReadFailure(self->Seen(ec));
                              self->buffer_.commit(n);
                              self->ReadBody();
                            });
  }

  // What the parser left unread of a chunked body is the chunk line (or the trailer) it waits to
  // see whole: its line ends must be CRLF, and it must fit where a head would.
  bool ChunkLinesFramed() const {
    const auto* data = static_cast<const char*>(buffer_.data().data());
    const std::string_view pending(data, buffer_.size());
    if (pending.size() > Options().max_header_bytes) return false;
    for (std::size_t at = pending.find('\n'); at != std::string_view::npos;
         at = pending.find('\n', at + 1)) {
      if (at == 0 || pending[at - 1] != '\r') return false;
    }
    return true;
  }

  void Dispatch() {
    if (reader_->file) {
      request_.SetBody(std::move(reader_->file));
    } else {
      request_.SetBody(std::move(reader_->body));
    }
    reader_.reset();
    // The handler may take its time (the database); the reply's write has a deadline of its own.
    ClearDeadline();
    if (admission_.quick) {
      response_ = RunHandler(shared_->handler, request_);
      return Reply(false);
    }
    ++shared_->busy;
    asio::post(*shared_->workers, [self = shared_from_this()] {
      self->response_ = RunHandler(self->shared_->handler, self->request_);
      {
        std::lock_guard own(self->own_);
        self->Reply(false);
      }
      if (--self->shared_->busy == 0) {
        std::lock_guard lock(self->shared_->mu);
        self->shared_->changed.notify_all();
      }
    });
  }

  void Reply(bool close) {
    close = close || !keep_alive_ || EqualsIgnoreCase(response_.Header("Connection"), "close");
    WriteReplyHead(head_, response_, version_, !close);
    const bool bodiless = request_.Method() == "HEAD" || response_.Status() == 304 ||
                          response_.Status() == 204 ||
                          (response_.Status() >= 100 && response_.Status() < 200);
    std::string_view body = bodiless ? std::string_view() : std::string_view(response_.Body());
    // Head and body in one write; what the socket does not take now is written as it drains.
    beast::error_code ec;
    std::size_t sent = socket_.write_some(
        std::array<asio::const_buffer, 2>{asio::buffer(head_), asio::buffer(body)}, ec);
    if (ec && ec != asio::error::would_block) return End();
    if (sent == head_.size() + body.size()) return Replied(close);
    const std::size_t head_left = sent < head_.size() ? head_.size() - sent : 0;
    const std::size_t body_sent = sent > head_.size() ? sent - head_.size() : 0;
    const std::array<asio::const_buffer, 2> rest{
        asio::buffer(head_.data() + head_.size() - head_left, head_left),
        asio::buffer(body.data() + body_sent, body.size() - body_sent)};
    SetDeadlineAfter(Options().body_timeout);
    asio::async_write(socket_, rest,
                      [self = shared_from_this(), close](beast::error_code ec, std::size_t) {
                        if (ec) return self->End();
                        self->Replied(close);
                      });
  }

  void Replied(bool close) {
    // Exchanged, not assigned: a string assigned an empty one keeps its room, and a kept
    // connection would hold on to the largest request and reply it has seen.
    (void)std::exchange(request_, Request());
    (void)std::exchange(response_, Response());
    if (close) return LingeringClose();
    // A pipelined request takes a round through the io_context, so a client sending many at
    // once cannot make the steps call each other without end.
    if (buffer_.size() > 0) {
      return asio::post(socket_.get_executor(),
                        [self = shared_from_this()] { self->WaitForRequest(); });
    }
    WaitForRequest();
  }

  // A refusal in plain text; the connection closes after it.
  void Refuse(int status) {
    response_ = PlainReply(status);
    keep_alive_ = false;
    Reply(true);
  }

  // Closes our side first and reads what the client still sends for a moment, so that a reply
  // written before the request was read whole (413, 307) reaches the client instead of being
  // lost to a reset.
  void LingeringClose() {
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    SetDeadline(Clock::now() + std::chrono::seconds(2));
    Drain();
  }

  void Drain() {
    buffer_.clear();
    socket_.async_read_some(buffer_.prepare(65536),
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec) return self->End();
                              self->Drain();
                            });
  }

  std::shared_ptr<Shared> shared_;
  tcp::socket socket_;
  asio::steady_timer timer_;
  Clock::time_point deadline_ = Clock::time_point::max();
  Clock::time_point armed_ =
      Clock::time_point::max();  // when the timer goes off; max: it waits not
  bool timed_out_ = false;
  beast::flat_buffer buffer_;
  std::optional<RequestReader> reader_;
  std::string peer_;
  unsigned version_ = 11;
  bool keep_alive_ = false;
  Admission admission_;
  Request request_;
  Response response_;
  std::string head_;
  std::atomic<Clock::rep> idle_since_{0};
  std::mutex own_;
  std::list<Connection*>::iterator registered_{};
};

void StartConnection(std::shared_ptr<Shared> shared, tcp::socket socket, bool over_capacity) {
  auto connection = std::make_shared<Connection>(std::move(shared), std::move(socket));
  asio::post(connection->Executor(),
             [connection, over_capacity] { connection->Start(over_capacity); });
}

bool CloseLongestIdle(Shared& state) {
  std::shared_ptr<Connection> victim;
  {
    // A connection in the list is whole: one being destroyed waits for the lock to leave it.
    std::lock_guard lock(state.mu);
    Connection* longest = nullptr;
    for (Connection* connection : state.connections) {
      const Clock::rep since = connection->IdleSince();
      if (since != 0 && (!longest || since < longest->IdleSince())) longest = connection;
    }
    // One that cannot be had is being destroyed; one already claimed is being closed.
    if (longest) victim = longest->weak_from_this().lock();
  }
  // Let go without the lock: the last reference destroys the connection, which takes it.
  if (!victim || !victim->ClaimIdle()) return false;
  victim->Close();
  return true;
}

void CloseConnections(Shared& shared) {
  std::vector<std::shared_ptr<Connection>> open;
  {
    std::lock_guard lock(shared.mu);
    for (Connection* connection : shared.connections) {
      if (auto kept = connection->weak_from_this().lock()) open.push_back(std::move(kept));
    }
  }
  for (auto& connection : open) connection->Close();
}

}  // namespace lib::http
