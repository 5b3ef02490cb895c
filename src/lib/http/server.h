#pragma once
// The HTTP/1.1 server: one thread per connection, keep-alive, requests parsed and limited here so
// that handlers see a complete Request. The handler's Response is sent only after it returned.
#include <cstddef>
#include <memory>
#include <string_view>

#include "lib/http/request.h"

namespace lib::http {

struct ServerOptions {
  // A larger body is refused with 413 before the handler runs.
  std::size_t max_body_bytes = std::size_t{32} << 20;
  // The request line and header fields together; beyond it the answer is 431.
  std::size_t max_header_bytes = std::size_t{1} << 20;
};

class Server {
 public:
  explicit Server(Handler handler, ServerOptions options = {});
  // Stops serving (see Stop).
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Opens the listening socket on "host:port", ":port" (every interface) or "[v6]:port"; port 0
  // picks a free one. Throws lib::Error naming the address and the reason.
  void Listen(std::string_view address);
  // The bound port, once listening.
  int Port() const;
  // Accepts connections until Stop; each connection is served on a thread of its own. Throws
  // lib::Error when accepting fails for good.
  void Serve();
  void ListenAndServe(std::string_view address) {
    Listen(address);
    Serve();
  }
  // Makes Serve return, closes open connections and waits for their threads to finish. Safe to
  // call from any thread but a handler's, and more than once.
  void Stop();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace lib::http
