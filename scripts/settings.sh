# Sourced by scripts/run, scripts/backup, scripts/restore and scripts/cluster (from the repository's top folder):
# the settings they share with the server.
#   SOLVIA_SECRETS  the secrets file (default: var/secrets.env, written by scripts/run)

secrets=${SOLVIA_SECRETS:-var/secrets.env}

# Writes the administrator password, the two keys and the database password, freshly generated,
# into FILE (mode 0600): all of them when it does not exist, those missing from it when it does
# (a file from before the database password). Returns 1 when it did nothing.
write_secrets() {
  local name missing=()
  for name in SOLVIA_ADMIN_PASSWORD SOLVIA_SESSION_STORE_KEY SOLVIA_TOKEN_SIGNING_KEY SOLVIA_DB_PASSWORD; do
    grep -qs "^$name=" "$1" || missing+=("$name")
  done
  ((${#missing[@]})) || return 1
  (
    umask 077
    secret() { head -c 32 /dev/urandom | base64 | tr -d '/+=' | head -c 32; }
    for name in "${missing[@]}"; do echo "$name=$(secret)"; done >>"$1"
  )
}

# The SQL that makes (or brings up to date) the server's own database user USER@127.0.0.1 with
# PASSWORD and the rights it needs on DATABASE alone: rows, the migration's and the reset's
# tables and indexes, and what a dump and its restore take. Arguments: USER PASSWORD DATABASE.
app_user_sql() {
  local quoted=${2//\\/\\\\}
  quoted=${quoted//\'/\'\'}
  # In a grant, _ and % in a database name are patterns.
  local pattern=${3//_/\\_}
  pattern=${pattern//%/\\%}
  echo "CREATE USER IF NOT EXISTS '$1'@'127.0.0.1' IDENTIFIED BY '$quoted';
    ALTER USER '$1'@'127.0.0.1' IDENTIFIED BY '$quoted';
    GRANT SELECT, INSERT, UPDATE, DELETE, CREATE, DROP, ALTER, INDEX, REFERENCES,
      CREATE TEMPORARY TABLES, LOCK TABLES, SHOW VIEW ON \`$pattern\`.* TO '$1'@'127.0.0.1';"
}

# Exports every NAME=value line of the secrets file; values already in the environment win.
load_secrets() {
  [ -f "$secrets" ] || return 0
  local name value
  while IFS='=' read -r name value; do
    [ -n "${!name:-}" ] || export "$name=$value"
  done <"$secrets"
}

# The address of SOLVIA_DB_CONNECTION as the server reads it (its own parser, through
# build/solvia-db-address): db_user, db_host, db_port and db_name. Unless set, the scripts use the
# project-local database as the server's own user, whose password secrets.env holds.
parse_connection() {
  export SOLVIA_DB_CONNECTION=${SOLVIA_DB_CONNECTION:-mysql://solvia@127.0.0.1:3306/solvia_dev}
  cmake --build build --target solvia-db-address >/dev/null
  local user host port database address
  address=$(build/solvia-db-address) || exit 2
  eval "$address"
  db_user=$user db_host=$host db_port=$port db_name=$database
}

# Whether the database lives on this machine, served by the project-local MariaDB (scripts/db).
local_db() { [ "$db_host" = 127.0.0.1 ] || [ "$db_host" = localhost ]; }

# Starts the project-local MariaDB when the database is local, with the server's own user (any
# but root, who logs in through the socket) and its database.
start_local_db() {
  local_db || return 0
  SOLVIA_DB_PORT=$db_port scripts/db start
  [ "$db_user" = root ] || SOLVIA_DB_PORT=$db_port scripts/db user "$db_user" "$db_name"
}

# Runs a MariaDB client tool (mariadb, mariadb-dump) against the configured server with the
# given arguments. The password goes through the environment, not the command line that `ps`
# shows.
db_tool() {
  local tool=$1
  shift
  MYSQL_PWD=${SOLVIA_DB_PASSWORD:-} "$tool" --no-defaults -h"$db_host" -P"$db_port" -u"$db_user" "$@"
}
