# Sourced by scripts/test and scripts/bench: starts a MariaDB on a free port with its data in a
# temporary folder, stops and removes it when the calling script exits, and exports
# SOLVIA_TEST_DB_CONNECTION for the tests and benchmarks.

free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 30000))
    (echo >/dev/tcp/127.0.0.1/$port) 2>/dev/null || { echo "$port"; return; }
  done
}

export SOLVIA_DB_DIR
SOLVIA_DB_DIR=$(mktemp -d /tmp/solvia-test-db.XXXXXX)
export SOLVIA_DB_PORT
SOLVIA_DB_PORT=$(free_port)
export SOLVIA_DB_THROWAWAY=1
stop_throwaway_db() {
  scripts/db stop || true
  rm -rf "$SOLVIA_DB_DIR"
}
trap stop_throwaway_db EXIT
scripts/db start
export SOLVIA_TEST_DB_CONNECTION="mysql://root@127.0.0.1:$SOLVIA_DB_PORT/solvia_test"
