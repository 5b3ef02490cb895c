# Sourced by scripts/run, scripts/backup, scripts/restore and scripts/cluster (from the repository's top folder):
# the settings they share with the server.
#   SOLVIA_SECRETS  the secrets file (default: var/secrets.env, written by scripts/run)

secrets=${SOLVIA_SECRETS:-var/secrets.env}

# Writes the administrator password and the two keys, freshly generated, into FILE (mode 0600)
# unless it exists; returns 1 when it did nothing.
write_secrets() {
  [ ! -f "$1" ] || return 1
  (
    umask 077
    secret() { head -c 32 /dev/urandom | base64 | tr -d '/+=' | head -c 32; }
    {
      echo "SOLVIA_ADMIN_PASSWORD=$(secret)"
      echo "SOLVIA_SESSION_STORE_KEY=$(secret)"
      echo "SOLVIA_TOKEN_SIGNING_KEY=$(secret)"
    } >"$1"
  )
}

# Exports every NAME=value line of the secrets file; values already in the environment win.
load_secrets() {
  [ -f "$secrets" ] || return 0
  local name value
  while IFS='=' read -r name value; do
    [ -n "${!name:-}" ] || export "$name=$value"
  done <"$secrets"
}

# The address of SOLVIA_DB_CONNECTION as the server reads it (its own parser and default, through
# build/solvia-db-address): db_user, db_host, db_port and db_name.
parse_connection() {
  cmake --build build --target solvia-db-address >/dev/null
  local user host port database address
  address=$(build/solvia-db-address) || exit 2
  eval "$address"
  db_user=$user db_host=$host db_port=$port db_name=$database
}

# Whether the database lives on this machine, served by the project-local MariaDB (scripts/db).
local_db() { [ "$db_host" = 127.0.0.1 ] || [ "$db_host" = localhost ]; }

# Starts the project-local MariaDB when the database is local.
start_local_db() {
  if local_db; then SOLVIA_DB_PORT=$db_port scripts/db start; fi
}

# Runs a MariaDB client tool (mariadb, mariadb-dump) against the configured server with the
# given arguments. The password goes through the environment, not the command line that `ps`
# shows.
db_tool() {
  local tool=$1
  shift
  MYSQL_PWD=${SOLVIA_DB_PASSWORD:-} "$tool" --no-defaults -h"$db_host" -P"$db_port" -u"$db_user" "$@"
}
