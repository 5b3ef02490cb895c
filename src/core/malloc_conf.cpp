// The allocator's settings, read by jemalloc at start. A background thread hands freed pages
// back to the system within a second of a burst, so the server shrinks again after a load
// instead of keeping its peak until the next allocations. Large blocks (a big page's records
// and its rendered text run to megabytes) stay in the ordinary arenas: in jemalloc's separate
// arena for them they were given back at once on every free and faulted in again by the next
// request, which cost more processor time than glibc's allocator. Four arenas instead of one per
// processor times four: each arena keeps what its threads freed until the decay hands it back,
// so fewer arenas hold less at the peak (a quarter less on the large /activities under 64
// connections) at no throughput measured.
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf =
    "background_thread:true,dirty_decay_ms:1000,muzzy_decay_ms:0,oversize_threshold:0,narenas:4";
}
