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

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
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
