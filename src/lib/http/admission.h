#pragma once
// What the server asks of the application once the head of a request is in, before it reads any
// byte of the body: whether to read the body at all, how large it may be, and whether the handler
// may run on the connection's own thread.
#include <cstddef>
#include <functional>

#include "lib/http/request.h"
#include "lib/http/response.h"

namespace lib::http {

struct Admission {
  // False: `refusal` (filled by the gate) is sent with Connection: close, the body is never read
  // and the handler does not run.
  bool admitted = true;
  // The largest body taken; 0 means the server's own limit.
  std::size_t max_body_bytes = 0;
  // The handler neither blocks nor runs long (static files): it runs on the thread that serves
  // the connection instead of waiting for a worker.
  bool quick = false;
};

// Sees the request with its method, target and headers; its body is empty. It may attach to the
// request what it found out (the route, the signed-in user), so that the handler, which gets
// the same request, need not find it out again.
using Gate = std::function<Admission(Request& head, Response& refusal)>;

}  // namespace lib::http
