#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the local servers need.
# Idempotent: asks apt only for what is missing and runs "apt-get update" only then.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache make lld
  libmariadb-dev mariadb-server mariadb-client
  libcurl4-openssl-dev libssl-dev openssl ca-certificates
  zlib1g-dev libjpeg-dev libpng-dev libzip-dev
  libpugixml-dev nlohmann-json3-dev
  qt6-base-dev qt6-qpa-plugins libgl-dev fonts-dejavu-core
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  python3-aiosmtpd libcpp-httplib-dev
  xdg-utils
  poppler-utils cups-daemon cups-client
  libzint-dev zbar-tools
)

# One query for all of them (a package dpkg does not know is not in its answer: missing too).
declare -A installed=()
while read -r name status; do
  [ "$status" = "install ok installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
