#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Idempotent:
# asks dpkg first and touches apt only when something is missing.
set -euo pipefail

packages=(
  cmake g++ ninja-build pkg-config ccache
  libssl-dev openssl
  libcurl4-openssl-dev
  libmbedtls-dev
  nlohmann-json3-dev
  libasio-dev libwebsocketpp-dev ca-certificates
  libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
  libyuv-dev
  libopus-dev libpulse-dev pulseaudio
  libtgowt-dev libabsl-dev libsrtp2-dev
  libx11-dev libxext-dev libxfixes-dev libxrandr-dev libxcomposite-dev libxtst-dev libxss-dev
  libglib2.0-dev
  libisal-dev
  libqrencode-dev libzbar-dev
  libsdl2-dev
  qt6-base-dev qt6-svg-dev libqt6opengl6-dev libgl1-mesa-dri xvfb xauth
  woff2
  fonts-noto-color-emoji
  xserver-xorg-core xserver-xorg-video-dummy
  iproute2 python3
  strace dpkg-dev
  locales
)
# The signaling tests run a socket.io server in Node (any Node 18 or later).
if ! command -v node > /dev/null; then packages+=(nodejs); fi
if ! command -v npm > /dev/null; then packages+=(npm); fi
# ZYL_FUZZ=ON (or ./scripts/install-deps.sh --fuzz) adds clang and its libFuzzer runtime.
if [[ "${ZYL_FUZZ:-OFF}" == "ON" || "${1:-}" == "--fuzz" ]]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

# The npm packages, pinned by their committed lock files: the socket.io
# server of the signaling tests, and the host window's typeface, which the
# build converts to TrueType (woff2_decompress), with its symbol icons.
install_npm_packages() {
  local root
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  if [[ ! -d "$root/signaling/tests/server/node_modules/socket.io" ]]; then
    npm ci --prefix "$root/signaling/tests/server" --no-audit --no-fund --loglevel=error
  fi
  if [[ ! -d "$root/assets/host-window/node_modules/@fontsource/outfit" ||
        ! -d "$root/assets/host-window/node_modules/lucide-static/icons" ]]; then
    npm ci --prefix "$root/assets/host-window" --no-audit --no-fund --loglevel=error
  fi
}

sudo=()
if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi

# Indonesian, the interface's other language, writes a decimal comma: the
# text tests check that no process locale changes the numbers they format.
install_locale() {
  if ! locale -a 2>/dev/null | grep -qx 'id_ID.utf8'; then
    "${sudo[@]}" localedef -i id_ID -f UTF-8 id_ID.UTF-8
  fi
}

if ((${#missing[@]} == 0)); then
  install_npm_packages
  install_locale
  exit 0
fi

echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=300 update
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=300 install -y --no-install-recommends "${missing[@]}"
install_npm_packages
install_locale
