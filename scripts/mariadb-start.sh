#!/usr/bin/env bash
# Starts a private MariaDB server for the tests, the benchmarks and "make run".
#
#   mariadb-start.sh --state FILE [--datadir DIR] [--database NAME] [--user NAME]
#                    [--password-file FILE]
#
# --state FILE     where to write what a client needs (KEY=VALUE lines, mode 0600): socket,
#                  port, host, user, password, datadir, pidfile, and whether the data folder
#                  is temporary. mariadb-stop.sh reads the same file.
# --datadir DIR    a data folder that is kept between runs (installed when empty). Without it a
#                  fresh folder is made under /tmp and removed again by mariadb-stop.sh.
#                  Unix socket paths are limited to 107 bytes, so keep DIR short.
# --database NAME  also create this database for the user (the tests make their own t_...).
# --user NAME      the account the clients use (default "drenmor").
# --password-file FILE  the account's password is kept in FILE (made with a random password,
#                  mode 0600, when missing), so it stays the same from one start to the next.
#                  Without it every start gives the account a new random password.
# --server-option OPT  one more option for mariadbd (a startup-only setting a test needs,
#                  e.g. --innodb-rollback-on-timeout); may be given more than once.
#
# The server listens on its own socket and on a free port of 127.0.0.1, runs with the options
# the library expects (lower-case table names, LOCAL INFILE, latin1, no binary log, a small
# buffer pool) and has one account with a password of its own, allowed everything on the
# databases whose names begin with "t_" (and on --database). root is reachable only through
# the socket by the system's root user.
set -euo pipefail
export PATH="/usr/sbin:/usr/bin:/sbin:/bin:$PATH"

state="" datadir="" database="" user="drenmor" passwordfile="" servertmp=""
serveroptions=()
while [ $# -gt 0 ]; do
  case "$1" in
    --state) state="$2"; shift 2 ;;
    --datadir) datadir="$2"; shift 2 ;;
    --database) database="$2"; shift 2 ;;
    --user) user="$2"; shift 2 ;;
    --password-file) passwordfile="$2"; shift 2 ;;
    --server-option)
      case "$2" in
        --*) serveroptions+=("$2"); shift 2 ;;
        *) echo "mariadb-start: a server option begins with --" >&2; exit 2 ;;
      esac ;;
    *) echo "mariadb-start: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -n "$state" ] || { echo "mariadb-start: --state FILE is required" >&2; exit 2; }
for tool in mariadbd mariadb-install-db mariadb-admin mariadb; do
  command -v "$tool" >/dev/null || { echo "mariadb-start: $tool is not installed (make deps)" >&2; exit 1; }
done
case "$user$database" in
  *[!A-Za-z0-9_]*) echo "mariadb-start: user and database names are letters, digits and _" >&2; exit 2 ;;
esac

temporary=0
if [ -z "$datadir" ]; then
  datadir="$(mktemp -d /tmp/drdb.XXXXXX)"
  temporary=1
fi
mkdir -p "$datadir"
datadir="$(cd "$datadir" && pwd)"
sock="$datadir/sock"
pidfile="$datadir/pid"
if [ ${#sock} -gt 100 ]; then
  echo "mariadb-start: socket path $sock is too long for a Unix socket" >&2; exit 1
fi

fail() {
  echo "mariadb-start: $*" >&2
  [ -f "$datadir/error.log" ] && tail -n 20 "$datadir/error.log" >&2
  if [ -f "$pidfile" ]; then kill -TERM "$(cat "$pidfile")" 2>/dev/null || true; fi
  [ "$temporary" = 1 ] && rm -rf "$datadir" "$servertmp"
  exit 1
}

# A server of a previous run on the same kept folder is stopped first.
if [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; then
  kill -TERM "$(cat "$pidfile")" || true
  for _ in $(seq 1 600); do [ -f "$pidfile" ] || break; sleep 0.1; done
fi

# The server's temporary files go to a folder of their own beside the data folder (inside
# it the server would show it as a database): other programs clean /tmp.
servertmp="$datadir.tmp"
mkdir -p "$servertmp"
if [ ! -d "$datadir/mysql" ]; then
  mariadb-install-db --no-defaults --datadir="$datadir/data" --user=root --tmpdir="$servertmp" \
    --auth-root-authentication-method=socket --skip-test-db >"$datadir/install.log" 2>&1 \
    || { cat "$datadir/install.log" >&2; fail "installing the data folder failed"; }
  # The data files live in data/; the socket and pid file beside it keep their paths short.
  mv "$datadir/data"/* "$datadir/" && rmdir "$datadir/data"
fi

portfree() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

started=0
for attempt in 1 2 3 4 5; do
  port=$(( 20000 + (RANDOM * 32768 + RANDOM) % 40000 ))
  portfree "$port" || continue
  rm -f "$pidfile"
  mariadbd --no-defaults --datadir="$datadir" --tmpdir="$servertmp" --socket="$sock" --port="$port" \
    --bind-address=127.0.0.1 --user=root --pid-file="$pidfile" --log-error="$datadir/error.log" \
    --skip-log-bin --skip-name-resolve --lower-case-table-names=1 --local-infile=1 \
    --character-set-server=latin1 --collation-server=latin1_swedish_ci \
    --innodb-buffer-pool-size=64M --innodb-log-file-size=16M --performance-schema=OFF \
    --max-connections=200 ${serveroptions[@]+"${serveroptions[@]}"} >/dev/null 2>&1 &
  serverpid=$!
  # Poll until it answers, it dies (port taken meanwhile: try another one) or 60 s pass.
  for _ in $(seq 1 600); do
    if mariadb-admin --no-defaults -S "$sock" -uroot ping >/dev/null 2>&1; then started=1; break; fi
    kill -0 "$serverpid" 2>/dev/null || break
    sleep 0.1
  done
  [ "$started" = 1 ] && break
  kill -TERM "$serverpid" 2>/dev/null || true
  wait "$serverpid" 2>/dev/null || true
done
[ "$started" = 1 ] || fail "the server did not start"

password="$(head -c 18 /dev/urandom | od -An -tx1 | tr -d ' \n')"
if [ -n "$passwordfile" ]; then
  if [ -s "$passwordfile" ]; then
    password="$(head -n 1 "$passwordfile")"
    case "$password" in
      *[!A-Za-z0-9]*|"") fail "the password in $passwordfile must be letters and digits" ;;
    esac
  else
    (umask 077; printf '%s\n' "$password" >"$passwordfile")
  fi
fi
sqlfile="$datadir/setup.sql"
{
  # Only root through the socket, no anonymous accounts.
  echo "DELETE FROM mysql.global_priv WHERE User='' OR (User='root' AND Host<>'localhost');"
  echo "FLUSH PRIVILEGES;"
  echo "DROP USER IF EXISTS '$user'@'localhost', '$user'@'%';"
  echo "CREATE USER '$user'@'localhost' IDENTIFIED BY '$password';"
  echo "CREATE USER '$user'@'%' IDENTIFIED BY '$password';"
  for h in localhost %; do
    echo "GRANT ALL PRIVILEGES ON \`t\\_%\`.* TO '$user'@'$h';"
    if [ -n "$database" ]; then
      echo "GRANT ALL PRIVILEGES ON \`$database\`.* TO '$user'@'$h';"
    fi
  done
  if [ -n "$database" ]; then
    echo "CREATE DATABASE IF NOT EXISTS \`$database\`;"
  fi
} >"$sqlfile"
mariadb --no-defaults -S "$sock" -uroot <"$sqlfile" || fail "setting up the account failed"
rm -f "$sqlfile"

umask 077
mkdir -p "$(dirname "$state")"
cat >"$state.tmp" <<EOF
socket=$sock
host=127.0.0.1
port=$port
user=$user
password=$password
database=$database
datadir=$datadir
servertmp=$servertmp
pidfile=$pidfile
temporary=$temporary
EOF
mv "$state.tmp" "$state"
echo "MariaDB on $sock and 127.0.0.1:$port (state in $state)"
