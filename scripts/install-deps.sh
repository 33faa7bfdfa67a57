#!/usr/bin/env bash
# Installs what the console needs to build, run and test on Debian 12.
# Idempotent: installs only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev clang-format
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
  libcurl4-openssl-dev libssl-dev libicu-dev libbrotli-dev brotli
  libboost1.81-dev nlohmann-json3-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth dbus dbus-x11 minisign curl iproute2
  chromium fonts-noto-cjk fonts-noto-color-emoji
  libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us espeak-ng libespeak-ng-dev
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev ffmpeg sox
  python3 python3-websockets
  pulseaudio pulseaudio-utils
  nodejs npm
)

missing=()
for pkg in "${APT_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    # node and npm may come from elsewhere; only ask apt when the command is absent
    if [[ "$pkg" == nodejs && -x "$(command -v node)" ]] || [[ "$pkg" == npm && -x "$(command -v npm)" ]]; then
      continue
    fi
    missing+=("$pkg")
  fi
done
if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The page's packages, exactly as the lock file pins them; a stamp of the lock
# file that was installed tells whether they are still what it pins.
stamp=web/node_modules/.orvik-installed-lock
if [[ ! -f "$stamp" ]] || [[ "$(sha256sum < web/package-lock.json)" != "$(cat "$stamp")" ]]; then
  echo "install-deps: npm ci"
  (cd web && npm ci --no-audit --no-fund)
  sha256sum < web/package-lock.json > "$stamp"
fi
