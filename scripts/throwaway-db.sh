# Sourced by scripts/test and scripts/bench: starts a MariaDB on a free port with its data in a
# temporary folder, stops and removes it when the calling script exits, and exports
# SOLVIA_TEST_DB_CONNECTION for the tests and benchmarks.

. scripts/free-port.sh

export SOLVIA_DB_DIR
SOLVIA_DB_DIR=$(mktemp -d /tmp/solvia-test-db.XXXXXX)
free_port SOLVIA_DB_PORT
export SOLVIA_DB_PORT
export SOLVIA_DB_THROWAWAY=1
stop_throwaway_db() {
  scripts/db stop || true
  rm -rf "$SOLVIA_DB_DIR"
}
trap stop_throwaway_db EXIT
scripts/db start
export SOLVIA_TEST_DB_CONNECTION="mysql://root@127.0.0.1:$SOLVIA_DB_PORT/solvia_test"
