#!/usr/bin/env bash
# Installs every Debian package the build and the tests need, the npm
# packages the build converts and the tests run, and the Indonesian locale.
# Idempotent: asks dpkg first and touches apt only when something is missing.
#
# Quiet: it says in one line each what it installs and why, on standard
# error (standard output stays the caller's: `$(./scripts/run.sh --version)`
# is the version alone). apt's, npm's and localedef's own output goes to a
# log file, shown only when a step fails, with the package it was on and a
# non-zero status. With everything in place it prints one line.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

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
  libx11-dev libxext-dev libxfixes-dev libxrandr-dev libxcomposite-dev libxtst-dev libdbus-1-dev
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
  dbus-daemon
  locales
)
# The signaling tests run a socket.io server in Node (any Node 18 or later).
if ! command -v node > /dev/null; then packages+=(nodejs); fi
if ! command -v npm > /dev/null; then packages+=(npm); fi
# ZYL_FUZZ=ON (or ./scripts/install-deps.sh --fuzz) adds clang and its libFuzzer runtime.
if [[ "${ZYL_FUZZ:-OFF}" == "ON" || "${1:-}" == "--fuzz" ]]; then
  packages+=(clang libclang-rt-14-dev)
fi

say() { echo "install-deps: $*" >&2; }

log="${ZYL_INSTALL_LOG:-$root/build/install-deps.log}"

# Runs one step with its output in the log. On a terminal, one line shows
# what the step is on (apt's "Unpacking …", "Setting up …"), rewritten in
# place. On a failure: the step's output, the package it was on (as
# `on_package` reads it from that output) and the step's status, which the
# script then exits with.
step() {
  local what=$1 on_package=$2
  shift 2
  mkdir -p "$(dirname "$log")"
  local output
  output=$(mktemp)
  local status=0
  if [[ -t 2 ]]; then
    "$@" > "$output" 2>&1 < /dev/null &
    local pid=$!
    while kill -0 "$pid" 2> /dev/null; do
      printf '\r\033[K  %.70s' "$(grep -aE '^(Get:|Unpacking|Setting up|added)' "$output" | tail -n 1)" >&2
      sleep 1
    done
    printf '\r\033[K' >&2
    wait "$pid" || status=$?
  else
    "$@" > "$output" 2>&1 < /dev/null || status=$?
  fi
  { echo "== $what: $*"; cat "$output"; } >> "$log"
  if ((status != 0)); then
    cat "$output" >&2
    local package
    package=$("$on_package" < "$output" || true)
    rm -f "$output"
    say "$what failed (status $status)${package:+ while installing $package}; its output is above and in $log"
    exit "$status"
  fi
  rm -f "$output"
}

# The package apt was on last: the last one it fetched, unpacked, set up or named in an error.
apt_package() {
  sed -nE 's/^(Get:[0-9]+ [^ ]+ [^ ]+ [^ ]+|Unpacking|Setting up|Preparing to unpack [^ ]*|E: Unable to locate package|E: Package) ([^ :]+).*/\2/p' |
    tail -n 1 | sed -E "s/^'//; s/'$//"
}
no_package() { true; }

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

sudo=()
if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi

if ((${#missing[@]} > 0)); then
  say "installing ${#missing[@]} Debian packages the build and the tests need: ${missing[*]} (log: $log)"
  export DEBIAN_FRONTEND=noninteractive
  say "reading the package lists (apt-get update)…"
  step "apt-get update" apt_package "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=300 update
  say "downloading and installing ${#missing[@]} packages, a few minutes on a fresh machine…"
  step "apt-get install" apt_package \
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=300 install -y --no-install-recommends "${missing[@]}"
fi

# The npm packages, pinned by their committed lock files: the socket.io
# server of the signaling tests, and the windows' typeface, which the build
# converts to TrueType (woff2_decompress), with their symbol icons.
npm_ready=true
if [[ ! -d "$root/signaling/tests/server/node_modules/socket.io" ]]; then
  say "installing the signaling tests' socket.io server from npm (signaling/tests/server, log: $log)"
  npm_folder() { echo "socket.io (signaling/tests/server)"; }
  step "npm ci" npm_folder npm ci --prefix "$root/signaling/tests/server" --no-audit --no-fund --loglevel=error
  npm_ready=false
fi
if [[ ! -d "$root/assets/host-window/node_modules/@fontsource/outfit" ||
      ! -d "$root/assets/host-window/node_modules/lucide-static/icons" ]]; then
  say "installing the windows' typeface and icons from npm (assets/host-window, log: $log)"
  npm_folder() { echo "@fontsource/outfit, lucide-static (assets/host-window)"; }
  step "npm ci" npm_folder npm ci --prefix "$root/assets/host-window" --no-audit --no-fund --loglevel=error
  npm_ready=false
fi

# Indonesian, the interface's other language, writes a decimal comma: the
# text tests check that no process locale changes the numbers they format.
locale_ready=true
if ! locale -a 2>/dev/null | grep -qx 'id_ID.utf8'; then
  say "making the id_ID.UTF-8 locale the text tests format numbers in (log: $log)"
  locale_name() { echo "locale id_ID.UTF-8"; }
  step "localedef" locale_name "${sudo[@]}" localedef -i id_ID -f UTF-8 id_ID.UTF-8
  locale_ready=false
fi

if ((${#missing[@]} == 0)) && $npm_ready && $locale_ready; then
  say "all ${#packages[@]} Debian packages, the npm packages and the id_ID locale are in place"
else
  say "done: the build's and the tests' packages are in place"
fi
