/*
 * Runs real servers on ports the system picks and talks to them over plain sockets, checking
 * framing, limits, timeouts, shutdown and address errors. A server listens before its serving
 * thread starts, so the port is known and early clients simply wait in the backlog. Raw bytes are
 * then sent and the replies read back in order. Stop comes before joining the serving thread,
 * since Serve blocks until then. The test that lowers the descriptor limit keeps its server in a
 * forked child, because that limit holds for a whole process.
 */
#include "lib/http/server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "lib/error.h"
#include "lib/http/file_server.h"
#include "lib/http/request_log.h"
#include "lib/http/response.h"
#include "lib/http/router.h"

namespace lib::http {
namespace {

// A plain socket client, so the tests can send bytes no HTTP library would.
class Client {
 public:
  explicit Client(int port, std::chrono::seconds patience = std::chrono::seconds(10)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      throw std::runtime_error("connect failed");
    }
    // A hung server fails the test instead of hanging it.
    timeval timeout{static_cast<time_t>(patience.count()), 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  }
  ~Client() { ::close(fd_); }

  void Send(std::string_view bytes) {
    while (!bytes.empty()) {
      // One send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns writing to a
      // closed connection into an error instead of a SIGPIPE that would end the test program. The
      // error is dropped here; the following Read or Closed shows what became of the connection.
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  struct Reply {
    int status = 0;
    std::string head;  // status line and header fields
    std::string body;
  };

  // One response, its body framed by Content-Length; status 0 when the connection ended first.
  Reply Read(bool head_request = false) {
    Reply reply;
    std::size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
      if (!Fill()) return reply;
    }
    // Of the four bytes found, the first CRLF stays with the head, so a test can search for "Name:
    // value\r\n" even when that field is the last. The erase drops the blank line as well.
    reply.head = buffer_.substr(0, end + 2);
    buffer_.erase(0, end + 4);
    // "HTTP/1.1 " is nine characters long, so the three digits of the status start at offset 9.
    reply.status = std::stoi(reply.head.substr(9, 3));
    std::size_t length = 0;
    std::size_t at = reply.head.find("Content-Length: ");
    // The name, colon and space make 16 characters, and the number follows. A reply to HEAD
    // announces a length but carries no body, so waiting for it would use up the client's
    // patience.
    if (at != std::string::npos && !head_request) length = std::stoul(reply.head.substr(at + 16));
    while (buffer_.size() < length) {
      // If the connection ends early, the body is whatever arrived, and the comparison in the test
      // shows the gap.
      if (!Fill()) break;
    }
    reply.body = buffer_.substr(0, length);
    // Bytes past this body stay in the buffer: they are the start of the next reply when several
    // requests were sent at once.
    buffer_.erase(0, length);
    return reply;
  }

  // True when the server closed the connection (after whatever is still buffered); false when
  // it is still open once the client's patience ran out.
  bool Closed() {
    while (Fill()) {
    }
    return ended_;
  }

 private:
  // Reads once and appends to the buffer. False means an end, an error or a timeout; ended_ is set
  // only for an orderly end or a reset, which is how Closed tells a closed connection from a
  // silent one.
  bool Fill() {
    char chunk[4096];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n == 0 || (n < 0 && errno == ECONNRESET)) ended_ = true;
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  int fd_;
  std::string buffer_;
  bool ended_ = false;
};

class ServerTest : public ::testing::Test {
 protected:
  void Start(Handler handler, ServerOptions options = {}) {
    server = std::make_unique<Server>(std::move(handler), options);
    // Listening happens on the test's thread, before the serving thread exists: Port is valid once
    // Start returns, and a failure to bind throws here, in the test itself.
    server->Listen("127.0.0.1:0");
    serving = std::thread([this] { server->Serve(); });
  }
  // Locals of the test body are already gone when this runs. A handler that captured them by
  // reference must therefore have finished before the body returns, which reading the reply to
  // each request ensures.
  void TearDown() override {
    if (server) server->Stop();
    if (serving.joinable()) serving.join();
  }

  std::unique_ptr<Server> server;
  std::thread serving;
};

// Replies with "METHOD target protocol peer [body] x-test". The header is asked for in lower case
// while clients send "X-Test", so the lookup must ignore case.
Handler Echo() {
  return [](Request& req, Response& res) {
    res.SetHeader("Content-Type", "text/plain");
    res.Write(req.Method() + " " + req.Target() + " " + req.Proto() + " " + req.RemoteAddr() +
              " [" + req.Body() + "] " + std::string(req.Header("x-test")));
  };
}

TEST_F(ServerTest, KeepsTheConnectionForTheNextRequest) {
  Start(Echo());
  Client client(server->Port());
  client.Send("GET /one HTTP/1.1\r\nHost: x\r\nX-Test: a\r\n\r\n");
  Client::Reply first = client.Read();
  client.Send("POST /two?q=1 HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\nbody");
  Client::Reply second = client.Read();
  EXPECT_EQ(first.status, 200);  // the handler set none
  EXPECT_TRUE(first.body.starts_with("GET /one HTTP/1.1 127.0.0.1:")) << first.body;
  EXPECT_TRUE(first.body.ends_with("[] a"));
  EXPECT_TRUE(second.body.starts_with("POST /two?q=1 HTTP/1.1 127.0.0.1:")) << second.body;
  // The second request has no X-Test, so the text ends in a space: the first request's "a" must
  // not linger on the connection.
  EXPECT_TRUE(second.body.ends_with("[body] "));
  // Same connection, so the same peer port.
  auto peer = [](const std::string& body) { return body.substr(0, body.find(" [")); };
  EXPECT_EQ(peer(first.body).substr(peer(first.body).rfind(':')),
            peer(second.body).substr(peer(second.body).rfind(':')));
  EXPECT_NE(first.head.find("Content-Type: text/plain\r\n"), std::string::npos);
  EXPECT_NE(first.head.find("Date: "), std::string::npos);
}

TEST_F(ServerTest, MalformedRequestGets400AndTheServerGoesOn) {
  Start(Echo());
  // In turn: no valid request line, a header field without a colon, and a broken percent escape in
  // the target. Each needs a client of its own because the server closes the connection after a
  // 400.
  for (std::string_view bad : {"GARBAGE\r\n\r\n", "GET /x HTTP/1.1\r\nBad Header\r\n\r\n",
                               "GET /a%zz HTTP/1.1\r\nHost: x\r\n\r\n"}) {
    Client client(server->Port());
    client.Send(bad);
    EXPECT_EQ(client.Read().status, 400) << bad;
    EXPECT_TRUE(client.Closed());
  }
  Client next(server->Port());
  next.Send("GET /ok HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(next.Read().status, 200);
}

TEST_F(ServerTest, ServesConnectionsConcurrently) {
  // Every handler waits until all of them are running: that can only finish when each
  // connection has a thread of its own.
  constexpr int kClients = 8;
  std::mutex mu;
  std::condition_variable cv;
  int inside = 0;
  ServerOptions options;
  options.workers = kClients;  // the default follows the machine's cores
  Start(
      [&](Request&, Response& res) {
        std::unique_lock lock(mu);
        ++inside;
        cv.notify_all();
        // wait_for returns the predicate's value, so a server that runs too few handlers at once
        // yields "alone" after the timeout instead of blocking for good.
        bool all = cv.wait_for(lock, std::chrono::seconds(10), [&] { return inside == kClients; });
        res.Write(all ? "together" : "alone");
      },
      options);
  std::vector<std::thread> threads;
  std::vector<std::string> bodies(kClients);
  for (int i = 0; i < kClients; ++i) {
    // The index is copied because the loop goes on changing it. Each thread writes only its own
    // element of bodies, so no lock is needed, and the joins come before the elements are read.
    threads.emplace_back([&, i] {
      Client client(server->Port());
      client.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
      bodies[i] = client.Read().body;
    });
  }
  for (auto& t : threads) t.join();
  for (const std::string& body : bodies) EXPECT_EQ(body, "together");
}

TEST_F(ServerTest, AFailingHandlerGets500AndTheConnectionGoesOn) {
  Start([](Request& req, Response& res) {
    // Written before the failure, so the 500 replies below also show that text already written is
    // discarded.
    res.Write("partial");
    if (req.Target() == "/fail") throw lib::Error("record not found");
    // 42 is not a three-digit status. The handler returns normally, and still the client must see
    // the same 500 as for an exception.
    if (req.Target() == "/odd") res.SetStatus(42);
  });
  Client client(server->Port());
  for (std::string_view target : {"/fail", "/odd"}) {
    client.Send("GET " + std::string(target) + " HTTP/1.1\r\nHost: x\r\n\r\n");
    Client::Reply reply = client.Read();
    EXPECT_EQ(reply.status, 500) << target;
    EXPECT_EQ(reply.body, "500 Internal Server Error\n") << target;
  }
  client.Send("GET /fine HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(client.Read().body, "partial");
}

TEST_F(ServerTest, BodiesOverTheLimitGet413) {
  bool ran = false;
  ServerOptions options;
  options.max_body_bytes = 16;
  Start([&](Request&, Response&) { ran = true; }, options);
  Client sized(server->Port());
  sized.Send("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 17\r\n\r\n12345678901234567");
  EXPECT_EQ(sized.Read().status, 413);
  Client chunked(server->Port());
  // The first chunk is hexadecimal 10, so 16 bytes, exactly the limit; the one byte of the second
  // chunk goes over it. No length is announced, so the server can find out only while reading.
  chunked.Send(
      "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
      "10\r\n1234567890123456\r\n1\r\nx\r\n0\r\n\r\n");
  EXPECT_EQ(chunked.Read().status, 413);
  // Has to come before the last request, whose 16 bytes fit and which does run the handler.
  EXPECT_FALSE(ran);
  Client fits(server->Port());
  fits.Send("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 16\r\n\r\n1234567890123456");
  EXPECT_EQ(fits.Read().status, 200);
}

TEST_F(ServerTest, HeadGetsTheLengthWithoutTheBody) {
  Start([](Request&, Response& res) { res.Write("twelve bytes"); });
  Client client(server->Port());
  client.Send("HEAD / HTTP/1.1\r\nHost: x\r\n\r\n");
  Client::Reply head = client.Read(/*head_request=*/true);
  EXPECT_NE(head.head.find("Content-Length: 12\r\n"), std::string::npos) << head.head;
  client.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(client.Read().body, "twelve bytes");  // nothing stray was left on the connection
}

TEST_F(ServerTest, ExpectContinueAndConnectionClose) {
  Start(Echo());
  Client client(server->Port());
  // The body is held back until the interim 100 arrives. That reply has no length, so Read returns
  // it with an empty body and leaves the final reply for the next call.
  client.Send("PUT /u HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n");
  EXPECT_EQ(client.Read().status, 100);
  client.Send("hi");
  Client::Reply reply = client.Read();
  EXPECT_TRUE(reply.body.ends_with("[hi] ")) << reply.body;

  Client old(server->Port());
  // HTTP/1.0 needs no Host field and does not keep the connection unless asked to, so the server
  // ends it after the reply.
  old.Send("GET / HTTP/1.0\r\n\r\n");
  EXPECT_TRUE(old.Read().body.starts_with("GET / HTTP/1.0 "));
  EXPECT_TRUE(old.Closed());
}

TEST_F(ServerTest, ResponseHeadersCannotBeSplit) {
  // Written out as it stands, this value would start a second header field after its line break.
  // The check rules out only that, and leaves open which reply the server gives instead.
  Start([](Request&, Response& res) { res.SetHeader("Location", "/a\r\nSet-Cookie: x=1"); });
  Client client(server->Port());
  client.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  Client::Reply reply = client.Read();
  EXPECT_EQ(reply.head.find("\r\nSet-Cookie"), std::string::npos) << reply.head;
}

TEST_F(ServerTest, LoggedRouterWithStaticFiles) {
  std::mutex mu;
  std::vector<std::string> lines;
  Router router;
  router.Handle("/teachers", [](Request&, Response& res) { res.Write("list"); });
  // The directory does not exist, so a path that no other route takes ends in a 404.
  router.HandlePrefix("/", FileServer("/nonexistent-solvia-dist/"));
  Start(RequestLogger(router, [&](std::string_view line) {
    std::lock_guard lock(mu);
    lines.emplace_back(line);
  }));
  Client client(server->Port());
  client.Send("GET //teachers?x=1 HTTP/1.1\r\nHost: x\r\n\r\n");
  Client::Reply moved = client.Read();
  EXPECT_EQ(moved.status, 301);
  EXPECT_NE(moved.head.find("Location: /teachers?x=1\r\n"), std::string::npos) << moved.head;
  EXPECT_EQ(moved.body, "");
  client.Send("GET /teachers HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(client.Read().body, "list");
  client.Send("GET /missing.css HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(client.Read().status, 404);
  client.Send("GET /q\"uote HTTP/1.1\r\nHost: x\r\n\r\n");
  // The reply itself is not examined, but it must be awaited: a response goes out only after the
  // logging handler has returned, so by then the fourth line is recorded.
  client.Read();

  std::lock_guard lock(mu);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[0].starts_with("127.0.0.1 - - ["));
  // The log keeps the target as the client sent it, not the cleaned one. The last two numbers are
  // the status and the bytes of the body: 0 for the redirect, 4 for "list".
  EXPECT_TRUE(lines[0].ends_with("] \"GET //teachers?x=1 HTTP/1.1\" 301 0\n")) << lines[0];
  EXPECT_TRUE(lines[1].ends_with("] \"GET /teachers HTTP/1.1\" 200 4\n")) << lines[1];
  EXPECT_TRUE(lines[2].ends_with("] \"GET /missing.css HTTP/1.1\" 404 19\n")) << lines[2];
  // A quote in the target is logged with a backslash before it, so it cannot end the quoted
  // request early.
  EXPECT_TRUE(lines[3].ends_with("] \"GET /q\\\"uote HTTP/1.1\" 404 19\n")) << lines[3];
}

// Every bound of the server, with limits small enough to reach in a test. Each case runs on a
// server of its own: it opens `held` connections that are served and kept, sends its bytes on one
// more, reads the replies that must come, in order, and sees whether the server then ends the
// connection. A case may stop the server while the handler of its request is still running.
TEST(ServerBounds, EachBoundIsAnswered) {
  using std::chrono::milliseconds;
  struct Reply {
    int status;
    std::string body;  // empty: not looked at
  };
  struct Case {
    std::string name;
    std::string send;
    std::vector<Reply> replies;
    // No case below changes this: each bound is expected to end with the connection closed.
    bool closed = true;
    int held = 0;
    // Only the deadline a case is about may cut it short, so the others are long.
    milliseconds idle{200}, head{10000}, body{10000};
    bool stop_in_handler = false;
  };
  const std::string get = " HTTP/1.1\r\nHost: x\r\n\r\n";
  // Fields left out keep their defaults, so the keep-alive case runs with the idle limit of 200
  // ms. The stalled body announces 10 bytes and sends 3. In the pipelined case the last request's
  // "Connection: close" ends the connection, not the idle limit, which is raised to 10 seconds.
  const Case cases[] = {
      {.name = "one over the connection cap",
       .send = "GET /third" + get,
       .replies = {{503, ""}},
       .held = 2,
       .idle = milliseconds(10000)},
      {.name = "a head unfinished",
       .send = "GET /slow HTTP/1.1\r\nHost: x\r\n",
       .replies = {{408, ""}},
       .idle = milliseconds(10000),
       .head = milliseconds(200)},
      {.name = "a body stalled",
       .send = "POST /stalled HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc",
       .replies = {{408, ""}},
       .idle = milliseconds(10000),
       .body = milliseconds(200)},
      {.name = "an idle keep-alive connection",
       .send = "GET /once" + get,
       .replies = {{200, "/once"}}},
      {.name = "three requests in one write",
       .send = "GET /1" + get + "GET /2" + get +
               "GET /3 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
       .replies = {{200, "/1"}, {200, "/2"}, {200, "/3"}},
       .idle = milliseconds(10000)},
      {.name = "Stop while a handler runs",
       .send = "GET /hold" + get,
       .replies = {},
       .idle = milliseconds(10000),
       .stop_in_handler = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mutex mu;
    std::condition_variable cv;
    bool holding = false, released = false, handler_done = false;
    ServerOptions options;
    // The two held connections of the first case fill this exactly, so the client's own is the
    // third and gets the 503.
    options.max_connections = 2;
    options.idle_timeout = c.idle;
    options.header_timeout = c.head;
    options.body_timeout = c.body;
    Server server(
        [&](Request& req, Response& res) {
          // The path comes back as the body, which lets the pipelined case check that replies keep
          // the order of their requests.
          res.Write(req.Path());
          if (req.Path() != "/hold") return;
          std::unique_lock lock(mu);
          holding = true;
          cv.notify_all();
          cv.wait(lock, [&] { return released; });
          // Set under the mutex as the handler's last step. Stop waits until no handler is busy,
          // so whoever returns from it must find this true.
          handler_done = true;
        },
        options);
    server.Listen("127.0.0.1:0");
    std::thread serving([&] { server.Serve(); });
    std::vector<std::unique_ptr<Client>> held;
    for (int i = 0; i < c.held; ++i) {
      held.push_back(std::make_unique<Client>(server.Port()));
      held.back()->Send("GET /held" + get);
      // Waiting for each reply makes sure that the held connections are accepted and counted
      // before the client under test connects.
      EXPECT_EQ(held.back()->Read().status, 200);
    }
    // Three seconds is well above the 200 ms limits and below the 10 second ones: a connection
    // that only the wrong deadline would end counts as still open.
    Client client(server.Port(), std::chrono::seconds(3));
    client.Send(c.send);
    std::thread stopping;
    bool stop_waited_for_handler = false;
    if (c.stop_in_handler) {
      {
        std::unique_lock lock(mu);
        // Stop must meet a handler that is already running; called earlier, it could return with
        // nothing to wait for.
        cv.wait(lock, [&] { return holding; });
      }
      // Stop blocks until the handler finishes, and this thread is the one that lets the handler
      // go, so calling Stop here directly would deadlock.
      stopping = std::thread([&] {
        server.Stop();
        std::lock_guard lock(mu);
        stop_waited_for_handler = handler_done;
      });
      // Stop has the time to return too early before the handler is let go.
      std::this_thread::sleep_for(milliseconds(100));
      std::lock_guard lock(mu);
      released = true;
      cv.notify_all();
    }
    for (const Reply& want : c.replies) {
      Client::Reply got = client.Read();
      EXPECT_EQ(got.status, want.status);
      if (!want.body.empty()) {
        EXPECT_EQ(got.body, want.body);
      }
    }
    EXPECT_EQ(client.Closed(), c.closed);
    if (stopping.joinable()) {
      // The join also makes the flag safe to read without the mutex.
      stopping.join();
      EXPECT_TRUE(stop_waited_for_handler);
    }
    // For the case that already stopped the server this is a second call, which Stop allows.
    server.Stop();
    serving.join();
  }
}

// Out of descriptors, the server closes the connection idle longest to take the new one, again
// and again. The server runs in a child process, whose descriptor limit the test may lower.
TEST(ServerDescriptors, IdleConnectionsMakeRoomForNewOnes) {
  // One pipe brings the child's port and later its confirmation; the other tells the child when to
  // lower its limit.
  int to_parent[2], to_child[2];
  ASSERT_EQ(::pipe(to_parent), 0);
  ASSERT_EQ(::pipe(to_child), 0);
  // A forked child has only the thread that called fork, so the server and its threads are created
  // afterwards, inside the child.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ServerOptions options;
    options.io_threads = 2;
    options.workers = 2;
    Server server([](Request&, Response& res) { res.Write("ok"); }, options);
    server.Listen("127.0.0.1:0");
    std::thread serving([&] { server.Serve(); });
    const int port = server.Port();
    // _exit leaves at once, without running the exit handlers and static destructors the child
    // inherited from the test program.
    if (::write(to_parent[1], &port, sizeof port) != sizeof port) ::_exit(1);
    // The limit comes down once a first request went through with room to spare, so that the
    // sanitizers (which need descriptors of their own) have seen every step before.
    char go = 0;
    if (::read(to_child[0], &go, 1) != 1) ::_exit(1);
    const auto open = std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                    std::filesystem::directory_iterator());
    // With 20 entries counted, the limit becomes 28. Listen measured its room under the old limit,
    // so the server learns of the new one when accept fails with EMFILE: it then closes the
    // connection idle longest and tries again 1 ms later.
    const rlimit limit{static_cast<rlim_t>(open + 8), static_cast<rlim_t>(open + 8)};
    ::setrlimit(RLIMIT_NOFILE, &limit);
    if (::write(to_parent[1], &go, 1) != 1) ::_exit(1);
    // Nothing in the child calls Stop, so this normally blocks until the parent kills the process.
    serving.join();
    ::_exit(0);
  }
  int port = 0;
  ASSERT_EQ(::read(to_parent[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
  {
    Client first(port);
    first.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(first.Read().status, 200);
  }
  char go = 1;
  ASSERT_EQ(::write(to_child[1], &go, 1), 1);
  // Waits for the child's confirmation, so that no idle connection is opened before the lower
  // limit holds.
  ASSERT_EQ(::read(to_parent[0], &go, 1), 1);
  for (int fd : {to_parent[0], to_parent[1], to_child[0], to_child[1]}) ::close(fd);
  {
    std::vector<std::unique_ptr<Client>> idle;
    // Forty connections against room for about eight, so most must give way. Connecting succeeds
    // all the same, as the system completes it in the backlog before the server accepts.
    for (int i = 0; i < 40; ++i) idle.push_back(std::make_unique<Client>(port));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int i = 0; i < 3; ++i) {
      Client client(port);
      client.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
      // The idle clients keep their ends open throughout, so each request is served only if the
      // server makes room itself.
      EXPECT_EQ(client.Read().status, 200) << "request " << i;
    }
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Death by SIGKILL means the child lived until the parent ended it; a crash or an exit before
  // that shows up as another status.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the server ended by itself";
}

TEST(ServerListen, FailuresNameTheAddress) {
  Server first([](Request&, Response&) {});
  // Listening is enough to hold the port; Serve is never called on this server.
  first.Listen("127.0.0.1:0");
  const std::string taken = "127.0.0.1:" + std::to_string(first.Port());
  struct Case {
    std::string address, message;
  };
  // "70000" passes the checks for digits and length and fails only against 65535. In "::1:80" the
  // last colon splits off the port, and the host "::1" that remains still contains colons, which
  // is allowed only in brackets.
  const Case cases[] = {
      {taken, "listen tcp " + taken + ": bind: Address already in use"},
      {"3000", "listen tcp 3000: missing port in address"},
      {"127.0.0.1:http", "listen tcp 127.0.0.1:http: invalid port \"http\""},
      {"127.0.0.1:70000", "listen tcp 127.0.0.1:70000: invalid port \"70000\""},
      {"::1:80", "listen tcp ::1:80: too many colons in address"},
  };
  for (const Case& c : cases) {
    Server server([](Request&, Response&) {});
    try {
      server.Listen(c.address);
      // Reached only when Listen did not throw.
      ADD_FAILURE() << c.address;
    } catch (const lib::Error& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

TEST(ServerListen, EmptyHostListensOnEveryInterface) {
  Server server([](Request&, Response& res) { res.Write("up"); });
  // An empty host tries a dual-stack IPv6 socket first and an IPv4 one only where the system lacks
  // IPv6, so the IPv4 client below must get through either way.
  server.Listen(":0");
  std::thread serving([&] { server.Serve(); });
  Client client(server.Port());  // reached over IPv4 loopback
  client.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(client.Read().body, "up");
  server.Stop();
  serving.join();
}

}  // namespace
}  // namespace lib::http
