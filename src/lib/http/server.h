#pragma once
// The HTTP/1.1 server. A few threads wait on every socket at once and parse requests as their
// bytes come in, so idle and slow connections cost no thread; the handlers run on a bounded pool
// of worker threads, where they may block (on the database) without holding up other requests.
// Requests are parsed and limited here so that handlers see a complete Request; the handler's
// Response is sent only after it returned. Every refusal is an answer: 400 for a request that
// cannot be framed safely, 413 for a body too large, 431 for a head too large, 503 past the cap
// on connections.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string_view>

#include "lib/http/admission.h"
#include "lib/http/request.h"

namespace lib::http {

struct ServerOptions {
  // A larger body is refused with 413 before its first byte is read, unless the gate admits
  // more for the request's route.
  std::size_t max_body_bytes = std::size_t{32} << 20;
  // A body beyond this goes to a temporary file in temp_dir (empty: the system's) as it arrives.
  std::size_t max_memory_body_bytes = std::size_t{32} << 20;
  std::filesystem::path temp_dir;
  // The request line and header fields together, and so any single field; beyond it, 431.
  std::size_t max_header_bytes = std::size_t{1} << 20;
  // The head of a request must be complete this long after its first byte.
  std::chrono::milliseconds header_timeout = std::chrono::seconds(10);
  // A connection with no request in progress is closed after this long.
  std::chrono::milliseconds idle_timeout = std::chrono::seconds(60);
  // A body (and a reply) must make progress at least this often.
  std::chrono::milliseconds body_timeout = std::chrono::seconds(30);
  // Open connections; one more is answered 503 with Connection: close.
  std::size_t max_connections = 10000;
  // Descriptors kept free for the rest of the process (its database connections above all):
  // past the descriptor limit less these, a new connection makes the one idle longest give way,
  // or is answered 503 when none is idle.
  std::size_t reserved_descriptors = 0;
  // Threads that wait on the sockets; 0 means up to 4, as the machine has cores.
  std::size_t io_threads = 0;
  // Threads that run handlers; 0 means twice the cores, at least 4. The database pool is the
  // natural size: a handler beyond it would only wait for a connection.
  std::size_t workers = 0;
  // Asked about each request before its body is read (see Admission); none admits everything.
  Gate gate;
};

class Server {
 public:
  explicit Server(Handler handler, ServerOptions options = {});
  // Stops serving (see Stop).
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Opens the listening socket on "host:port", ":port" (every interface) or "[v6]:port"; port 0
  // picks a free one. Throws lib::Error naming the address and the reason. Raises the soft limit
  // of open descriptors to the hard one, so that connections are not refused for want of them.
  void Listen(std::string_view address);
  // The bound port, once listening.
  int Port() const;
  // Serves until Stop, on the calling thread and the server's own. When descriptors run out, the
  // connection idle longest is closed to take the new one. Throws lib::Error when accepting fails
  // for good.
  void Serve();
  void ListenAndServe(std::string_view address) {
    Listen(address);
    Serve();
  }
  // Makes Serve return, closes open connections and waits for running handlers to finish. Safe
  // to call from any thread but a handler's, and more than once.
  void Stop();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace lib::http
