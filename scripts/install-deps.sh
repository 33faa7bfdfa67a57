#!/usr/bin/env bash
# Installs what is missing on Debian 12: only what is missing, so a second
# run asks nothing of apt or npm.
#   scripts/install-deps.sh        everything: run, build and test the console
#   scripts/install-deps.sh start  what scripts/start.sh needs: run the console
#                                  (and its interview service) and build it
#   scripts/install-deps.sh package  what scripts/package.sh needs: build the
#                                  programs and their Debian packages
set -euo pipefail
cd "$(dirname "$0")/.."

# What runs the console and the interview service: the libraries the
# packages name come with the build's -dev packages below; the virtual
# display for a start without one; the speech data the service reads.
RUN_PACKAGES=(
  xvfb xauth
  pocketsphinx-en-us espeak-ng-data
)
# What builds them (configuring the tree also finds the test and benchmark
# libraries) and the page.
BUILD_PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
  libcurl4-openssl-dev libssl-dev libicu-dev libbrotli-dev brotli
  libboost1.81-dev nlohmann-json3-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libpocketsphinx-dev libsphinxbase-dev libespeak-ng-dev
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  python3
  nodejs npm
)
# What CPack needs beside the build to make the packages: it tells the
# programs by their file type before it asks dpkg-shlibdeps what they link.
PACKAGE_PACKAGES=(file dpkg-dev)
# What tests and checks them: sanitizers and fuzzing, the formatter and the
# static checker, the window tests' display, session bus and Chinese locale,
# the browser checks, the speech fixtures, the package checks.
TEST_PACKAGES=(
  clang libclang-rt-14-dev clang-format clang-tidy
  dbus dbus-x11 locales minisign curl iproute2
  chromium fonts-noto-cjk fonts-noto-color-emoji
  espeak-ng ffmpeg sox
  python3-websockets
  pulseaudio pulseaudio-utils
  lintian desktop-file-utils appstream systemd
)

case "${1:-all}" in
  start) wanted=("${RUN_PACKAGES[@]}" "${BUILD_PACKAGES[@]}") ;;
  package) wanted=("${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}") ;;
  all) wanted=("${RUN_PACKAGES[@]}" "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  *) echo "usage: scripts/install-deps.sh [start | package]" >&2; exit 2 ;;
esac

# One question to dpkg for all of them.
declare -A installed=()
while read -r status name; do
  [[ "$status" == ii ]] && installed[$name]=1
done < <(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${wanted[@]}" 2>/dev/null || true)
missing=()
for pkg in "${wanted[@]}"; do
  [[ -n "${installed[$pkg]:-}" ]] && continue
  # node and npm may come from elsewhere; only ask apt when the command is absent
  if [[ "$pkg" == nodejs && -x "$(command -v node)" ]] || [[ "$pkg" == npm && -x "$(command -v npm)" ]]; then
    continue
  fi
  missing+=("$pkg")
done
SUDO=""
[[ $(id -u) -ne 0 ]] && SUDO=sudo
if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The window tests walk a Chinese desktop too: zh_CN.UTF-8, listed in
# /etc/locale.gen as Debian keeps its locales, so a later locale-gen keeps it.
if [[ "${1:-all}" == all ]] && ! locale -a 2>/dev/null | grep -qix 'zh_CN\.utf-\?8'; then
  echo "install-deps: generating the locale zh_CN.UTF-8"
  if ! grep -qx 'zh_CN.UTF-8 UTF-8' /etc/locale.gen; then
    $SUDO sed -i 's/^# *zh_CN.UTF-8 UTF-8$/zh_CN.UTF-8 UTF-8/' /etc/locale.gen
    grep -qx 'zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  $SUDO locale-gen --keep-existing
fi

# The page's packages, exactly as the lock file pins them; a stamp of the lock
# file that was installed tells whether they are still what it pins.
stamp=web/node_modules/.orvik-installed-lock
if [[ ! -f "$stamp" ]] || [[ "$(sha256sum < web/package-lock.json)" != "$(cat "$stamp")" ]]; then
  echo "install-deps: npm ci"
  (cd web && npm ci --no-audit --no-fund)
  sha256sum < web/package-lock.json > "$stamp"
fi
