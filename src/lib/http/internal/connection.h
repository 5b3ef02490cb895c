#pragma once
// Inside the server only (it brings Asio along): what the server and the connections it
// accepted share, and the steps the server takes on them. The connection itself, from the first
// byte of a request to the last of its reply, lives in connection.cpp.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>

#include "lib/http/request.h"
#include "lib/http/server.h"

namespace lib::http {

class Connection;

// Owned by the server and by every connection still open, so it outlives both. The fields under
// `mu` are read and changed with it held; the rest is set before serving starts.
struct Shared {
  Handler handler;
  ServerOptions options;
  // Runs the handlers that may block.
  std::unique_ptr<boost::asio::thread_pool> workers;
  std::atomic<std::size_t> open{0};  // connections accepted and not yet destroyed
  // Handlers queued or running on the workers; `changed` is told, under `mu`, when it falls to 0.
  std::atomic<std::size_t> busy{0};

  std::mutex mu;
  std::condition_variable changed;  // told when busy, serving or a connection's end changes
  bool stopping = false;
  // Every open connection; each takes itself off as it is destroyed.
  std::list<Connection*> connections;
};

// Serves a connection just accepted, on the socket's own executor, from any thread; one over
// the server's cap is answered 503 and closed. `shared->open` already counts it.
void StartConnection(std::shared_ptr<Shared> shared, boost::asio::ip::tcp::socket socket,
                     bool over_capacity);

// Out of descriptors: the connection that has waited longest for a request gives up its own.
// False when there is none to close. Any thread.
bool CloseLongestIdle(Shared& shared);

// Ends every open connection at its next step, once; for Stop, which has set `stopping`.
void CloseConnections(Shared& shared);

}  // namespace lib::http
