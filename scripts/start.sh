#!/usr/bin/env bash
# Sets up what is missing, builds, and starts the console. Without a display
# it starts it under a virtual display and says so.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh default
exe=build/default/desktop/orvik-desktop
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "start: no display found; starting the console under a virtual display (Xvfb)."
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$exe"
fi
exec "$exe"
