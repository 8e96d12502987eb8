#!/usr/bin/env bash
# Installs what building and running Zorvek needs on Debian 12 (with --tests, what its tests need
# as well): apt packages (as root or through sudo) and the web UI's npm packages from the lock
# file. Quiet and quick when all is there.
#   install-deps.sh           build and run
#   install-deps.sh --tests   build, run and test
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # build
  build-essential cmake ninja-build pkg-config nodejs npm
  libgtk-3-dev libwebkit2gtk-4.1-dev libcurl4-openssl-dev nlohmann-json3-dev libbrotli-dev
  libsqlite3-dev libssl-dev libpulse-dev libx11-dev libxext-dev libxrandr-dev libpng-dev
  libx11-xcb-dev libxcb-shm0-dev
  libegl-dev
  # the icons drawn from the logo
  librsvg2-bin
  # the Debian packages (cpack -G DEB): the dependency finder dpkg-shlibdeps, and file, with which
  # cpack picks out the programs to give it
  dpkg-dev file
  # run: the web view's microphone (GStreamer's PulseAudio source, and the converters and
  # resampler between it and Web Audio), fonts for the scripts and emoji Debian's defaults lack,
  # and a virtual X server for run.sh where there is no display
  gstreamer1.0-pulseaudio gstreamer1.0-plugins-base
  fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji
  xvfb xauth
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev python3 libxtst-dev
  xvfb xauth openbox x11-utils x11-xserver-utils xdotool imagemagick pulseaudio pulseaudio-utils
  sox espeak-ng sqlite3 webkit2gtk-driver chromium xserver-xorg-core xserver-xorg-video-dummy xcompmgr wmctrl
  x11-xkb-utils openssl curl
  # the install tree and the package: validators, the launcher, the manual page reader, Debian's
  # package checker, hardening checker (devscripts) and parser of machine-readable copyright files
  desktop-file-utils appstream libgtk-3-bin man-db lintian devscripts python3-debian
  # the name tables of the fonts the web UI ships (fontTools, with Brotli for WOFF2)
  python3-fonttools python3-brotli
  # the C++ formatting check (scripts/lint.sh)
  clang-format
  # fuzz targets (libFuzzer and the sanitizers' runtimes)
  clang libclang-rt-14-dev
  # the stacks of crashed programs in end-to-end failures, and the watch on who ends a JS machine
  gdb
)
case "${1:-}" in
  --tests) packages+=("${test_packages[@]}") ;;
  "") ;;
  *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  # nodejs/npm may come from elsewhere (a newer Node on the PATH is fine).
  if [[ $p == nodejs || $p == npm ]] && command -v "${p/nodejs/node}" >/dev/null; then continue; fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO=sudo
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The web UI's tools need Node.js 20.19 or a later 20, 22.12 or a later 22, or 24 or later;
# Debian 12 ships 18.
source scripts/node-env.sh
if ! zorvek_node_fits; then
  echo "Fetching Node.js 20 from the npm registry into $ZORVEK_NODE_DIR"
  mkdir -p "$ZORVEK_NODE_DIR"
  npm install --prefix "$ZORVEK_NODE_DIR" --no-audit --no-fund --no-save "$ZORVEK_NODE_PACKAGE@20"
  source scripts/node-env.sh
  zorvek_node_fits || { echo "Node.js 20.19 or a later 20 is needed for the web UI" >&2; exit 1; }
fi

if [[ ! -d ui/node_modules ]] || [[ ui/package-lock.json -nt ui/node_modules/.package-lock.json ]]; then
  (cd ui && npm ci --no-audit --no-fund)
fi
