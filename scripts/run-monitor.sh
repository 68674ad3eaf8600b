#!/usr/bin/env bash
# Starts the monitor on the example configuration. The configuration and the lab configuration
# are copied to var/ on the first run, so what the window changes never touches the examples.
# When the lab configuration names no other server, a local MariaDB server is started under
# var/db with the lab tables, and stopped again when the monitor ends. Its settings then send
# the alerts to a local mail catcher on 127.0.0.1 (scripts/smtp-test-server.py), which saves
# each mail under var/mail and says so, unless the settings already name another mail server.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
shift || true
cd "$top"
source scripts/qt-env.sh
mkdir -p var/files
if [ ! -f var/Drenmor.ini ]; then
  cp examples/Drenmor.ini var/Drenmor.ini
fi

# The program runs from var/bin (a link to the built program), so what it keeps beside itself
# stays under var/ and never in the build folder. Its data folder is var/files, named by
# filesdir.txt in the program's own "files" folder.
mkdir -p var/bin/files
ln -f "$build/app/drenmor" var/bin/drenmor 2>/dev/null || cp -f "$build/app/drenmor" var/bin/drenmor
printf '%s\n' "$top/var/files" >var/bin/files/filesdir.txt

labconfig=var/files/labconfig.data
dbstate=var/db.state
localserver=0
if [ ! -f "$labconfig" ] || grep -q '@SOCKET@' "$labconfig"; then
  localserver=1
elif grep -qi "^socket=$top/var/db/sock" "$labconfig"; then
  localserver=1
fi

if [ "$localserver" = 1 ]; then
  scripts/mariadb-start.sh --state "$dbstate" --datadir var/db --database vantorra \
    --password-file var/db.password >/dev/null
  trap 'scripts/mariadb-stop.sh --state "$dbstate" >/dev/null' EXIT
  socket="$(sed -n 's/^socket=//p' "$dbstate")"
  password="$(head -n 1 var/db.password | "$build/app/scramblesetting")"
  sed -e "s#@SOCKET@#$socket#" -e "s#@PASSWORD@#$password#" examples/labconfig.data >"$labconfig.tmp"
  chmod 600 "$labconfig.tmp"
  mv "$labconfig.tmp" "$labconfig"
  # The client reads the account from an option file, never from its command line.
  (umask 077; printf '[client]\nuser=drenmor\npassword=%s\nsocket=%s\n' \
    "$(head -n 1 var/db.password)" "$socket" >var/db.client.cnf)
  mariadb --defaults-file=var/db.client.cnf vantorra <scripts/labtables.sql
  echo "Lab database: local MariaDB server on $socket"

  sql() { mariadb --defaults-file=var/db.client.cnf --batch --skip-column-names vantorra -e "$1"; }
  mailserver="$(sql "SELECT Setting FROM settings WHERE IDField = 'SMTPSERVER'")"
  if [ -z "$mailserver" ] || [ "$mailserver" = "127.0.0.1" ]; then
    mkdir -p var/mail
    rm -f var/mail.ready
    /usr/bin/python3 scripts/smtp-test-server.py --port 0 --mode plain --mailbox var/mail \
      --ready var/mail.ready --announce &
    catcher=$!
    trap 'kill -TERM "$catcher" 2>/dev/null || true; scripts/mariadb-stop.sh --state "$dbstate" >/dev/null' EXIT
    for _ in $(seq 100); do
      [ -f var/mail.ready ] && break
      kill -0 "$catcher" 2>/dev/null || { echo "The local mail catcher did not start" >&2; exit 1; }
      sleep 0.1
    done
    mailport="$(sed -n 's/^port=//p' var/mail.ready)"
    [ -n "$mailport" ] || { echo "The local mail catcher did not start" >&2; exit 1; }
    for setting in "SMTPSERVER=127.0.0.1" "SMTPPORT=$mailport" "SMTPTLS=0" "LABEMAIL=drenmor@localhost"; do
      sql "INSERT INTO settings (IDField, Setting) VALUES ('${setting%%=*}', '${setting#*=}')
           ON DUPLICATE KEY UPDATE Setting = VALUES(Setting)"
    done
    echo "Mail: alerts go to a local mail catcher on 127.0.0.1:$mailport and are saved in var/mail"
  fi
fi

# The monitor runs as a child the script waits for: a stop request to the script (SIGTERM,
# or Ctrl-C) is handed on, the monitor closes the ordinary way (configuration saved,
# temporary files removed, database closed), and only then does the local server stop.
var/bin/drenmor "INI=$top/var/Drenmor.ini" "LOCALFOLDER=$top/var/" "$@" &
monitor=$!
trap 'kill -TERM "$monitor" 2>/dev/null || true' TERM INT HUP
rc=0
while :; do
  if wait "$monitor"; then rc=0; else rc=$?; fi
  kill -0 "$monitor" 2>/dev/null || break
done
exit "$rc"
