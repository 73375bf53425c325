#!/usr/bin/env bash
# Installs every Debian and npm dependency of Velmaro. Safe to run again: apt-get and npm ci
# skip what is already in place. Node.js and npm are the machine's own (Node 20); Debian's
# nodejs/npm packages are deliberately never installed, they would replace it with an older one.
set -euo pipefail
cd "$(dirname "$0")/.."

DEBIAN_PACKAGES=(
  # toolchain and build
  build-essential cmake ninja-build pkg-config git clang-format ccache
  # the sanitizer tree and the fuzz targets (libclang-rt-14-dev ships libFuzzer)
  clang libclang-rt-14-dev zstd
  # native libraries
  nlohmann-json3-dev libfmt-dev libssl-dev libcurl4-openssl-dev libpcre2-dev
  libbrotli-dev zlib1g-dev libbz2-dev liblzma-dev libzstd-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libicu-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # real peers used by the tests
  xdg-utils xclip inotify-tools openssl
  ripgrep stockfish fairy-stockfish gnugo 7zip
  # encrypts the file viewer's PDF test fixture
  qpdf
  xvfb xauth openbox x11-utils libxtst-dev webkit2gtk-driver dbus dbus-daemon dbus-x11
  # a compositor, for the desktop pet's transparency case
  xcompmgr
  chromium
  # the remote desktop suite's private network namespace (ip, unshare)
  iproute2 util-linux
  # the desktop program's own peer connection (webrtcbin and ICE), and the H.264 decoder the
  # webview's VideoDecoder uses; only the two base -dev packages: the "bad" -dev one pulls OpenCV
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-bad gstreamer1.0-nice gstreamer1.0-libav
  # the SCTP stack under the peer's own data-channel elements (webrtcbin's SCTP pair is replaced)
  libusrsctp-dev
  # the reference reader the legacy Word and PowerPoint text previews are compared with
  catdoc
  # a Chinese font, so the windows and screenshots under Xvfb show the zh-CN texts
  fonts-wqy-microhei
  # the file viewer names it in its font list, so its Chinese renders the same in every window
  fonts-droid-fallback
  # colour emoji, which screens use as pictures (the empty lists' 🤖 and 💬)
  fonts-noto-color-emoji
)

# Only for writing the office preview fixtures again (scripts/make-office-fixtures.sh); the
# fixtures are committed, so neither the tests nor a new user need these.
if [ "${1:-}" = "--fixture-tools" ]; then
  DEBIAN_PACKAGES+=(
    libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui
    python3-openpyxl python3-docx python3-msoffcrypto-tool
  )
fi

missing=()
for p in "${DEBIAN_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  # Wait for another install that holds the package lock instead of failing at once.
  lock_wait=(-o DPkg::Lock::Timeout=600)
  $SUDO apt-get "${lock_wait[@]}" update -qq
  $SUDO apt-get "${lock_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi

if ! command -v node >/dev/null 2>&1; then
  echo "install-deps: Node.js 20 and npm must be on PATH (Debian's nodejs package is too old)" >&2
  exit 1
fi

if [ -L frontend/node_modules ]; then
  # A worktree that borrows another checkout's modules: npm ci would empty the folder the link
  # points at (under everyone using it), so the owner of that folder installs instead.
  echo "install-deps: frontend/node_modules is a link; npm modules left to $(readlink frontend/node_modules)"
elif [ -f frontend/package-lock.json ]; then
  # npm ci wipes node_modules, so only run it when the lock file changed since the last install.
  stamp=frontend/node_modules/.velmaro-lock.sha256
  want=$(sha256sum frontend/package-lock.json | cut -d' ' -f1)
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
    (cd frontend && npm ci --no-audit --no-fund --prefer-offline)
    echo "$want" >"$stamp"
  fi
fi
