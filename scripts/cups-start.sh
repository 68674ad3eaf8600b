#!/usr/bin/env bash
# Starts a private CUPS scheduler for the printing tests, with test queues made from a
# hand-written PPD (A4, A5, Letter; the job stays PDF).
#
#   cups-start.sh (--state FILE | --default-state FILE) [--queue NAME]...
#
# The state file is FILE of --state; with --default-state it is the file that the environment
# variable DRENMOR_CUPS_STATE names, or FILE when that is unset, so that two test runs of one
# build folder, each with its own DRENMOR_CUPS_STATE, keep a scheduler each.
#
# The scheduler runs in a fresh folder under /tmp, listens only on its own Unix socket there
# and keeps every job file in its spool folder (PreserveJobFiles), so a test reads the
# printed PDF from there. --state gets: socket (for CUPS_SERVER), dir, spool, pid.
# Default queues: "Drenmor_Test_Laser" and "Drenmor_Test_Label".
set -euo pipefail
export PATH="/usr/sbin:/usr/bin:/sbin:/bin:$PATH"

state="" queues=()
while [ $# -gt 0 ]; do
  case "$1" in
    --state) state="$2"; shift 2 ;;
    --default-state) state="${DRENMOR_CUPS_STATE:-$2}"; shift 2 ;;
    --queue) queues+=("$2"); shift 2 ;;
    *) echo "cups-start: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -n "$state" ] || { echo "cups-start: --state FILE is required" >&2; exit 2; }
mkdir -p "$(dirname "$state")"
[ ${#queues[@]} -gt 0 ] || queues=(Drenmor_Test_Laser Drenmor_Test_Label)
for tool in cupsd lpadmin lpstat; do
  command -v "$tool" >/dev/null || { echo "cups-start: $tool is not installed (make deps)" >&2; exit 1; }
done

dir="$(mktemp -d /tmp/drcups.XXXXXX)"
chmod 0755 "$dir"
mkdir -p "$dir/spool/tmp" "$dir/cache" "$dir/log" "$dir/ppd" "$dir/state/certs"
sock="$dir/cups.sock"
owner="root"
group="root"
if [ "$(id -u)" -eq 0 ]; then
  owner="lp"
  group="lp"
  chown -R lp:lp "$dir/spool" "$dir/cache" "$dir/state" "$dir/log"
  chmod 0710 "$dir/spool"
fi
cat >"$dir/cupsd.conf" <<CONF
Listen $sock
LogLevel warn
MaxLogSize 0
WebInterface No
Browsing No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
PreserveJobFiles Yes
PreserveJobHistory Yes
CONF
cat >"$dir/cups-files.conf" <<CONF
User $owner
Group $group
SystemGroup root
FileDevice Yes
ServerRoot $dir
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
CONF
cat >"$dir/ppd/test.ppd" <<'PPD'
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "DRTEST.PPD"
*Manufacturer: "Drenmor"
*Product: "(Drenmor Test Printer)"
*ModelName: "Drenmor Test Printer"
*ShortNickName: "Drenmor Test Printer"
*NickName: "Drenmor Test Printer"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*TTRasterizer: Type42
*cupsFilter2: "application/pdf application/vnd.cups-pdf 0 -"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageSize A5/A5: "<</PageSize[420 595]>>setpagedevice"
*PageSize Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageRegion A5/A5: "<</PageSize[420 595]>>setpagedevice"
*PageRegion Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "0 0 595 842"
*ImageableArea A5/A5: "0 0 420 595"
*ImageableArea Letter/US Letter: "0 0 612 792"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
*PaperDimension A5/A5: "420 595"
*PaperDimension Letter/US Letter: "612 792"
PPD

cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" >"$dir/log/cupsd.out" 2>&1 &
pid=$!
export CUPS_SERVER="$sock"
for _ in $(seq 1 100); do
  if [ -S "$sock" ] && lpstat -r >/dev/null 2>&1; then break; fi
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "cups-start: cupsd ended:" >&2
    cat "$dir/log/cupsd.out" "$dir/log/error_log" >&2 2>/dev/null || true
    exit 1
  fi
  sleep 0.1
done
lpstat -r >/dev/null 2>&1 || { echo "cups-start: cupsd does not answer on $sock" >&2; kill "$pid"; exit 1; }
for q in "${queues[@]}"; do
  lpadmin -p "$q" -E -v "file:/dev/null" -P "$dir/ppd/test.ppd" || {
    echo "cups-start: cannot add queue $q" >&2; kill "$pid"; exit 1; }
done
lpadmin -d "${queues[0]}"
umask 077
cat >"$state" <<STATE
socket=$sock
dir=$dir
spool=$dir/spool
pid=$pid
STATE
echo "cups-start: scheduler $pid on $sock with ${queues[*]}"
