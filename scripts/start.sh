#!/usr/bin/env bash
# Sets up what is missing, builds what changed, and starts the console.
# Without a display it starts it under a virtual display and says so.
#   --interview  also starts the interview service on [::1]:8377 with a
#                key of this machine (kept in a file, never on a command
#                line) that the console uses as its cmdcenter key, and
#                points the console's API base at it for this run (a base
#                on [::1] at a trusted local port is kept at start, unlike
#                127.0.0.1 or localhost); the service stops with the console.
#                When the service does not start, it says why and no
#                console starts.
set -euo pipefail
cd "$(dirname "$0")/.."
interview=0
for arg in "$@"; do
  case "$arg" in
    --interview) interview=1 ;;
    *) echo "usage: scripts/start.sh [--interview]" >&2; exit 2 ;;
  esac
done
scripts/install-deps.sh start
# Only the programs a start runs: the console and the local agent it starts
# from beside it, and the interview service when asked for.
programs=(orvik-desktop yaskel_server)
((interview)) && programs+=(orvik-interview-service)
scripts/build.sh default "${programs[@]}"
exe=build/default/desktop/orvik-desktop
run=("$exe")
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "start: no display found; starting the console under a virtual display (Xvfb)."
  run=(xvfb-run -a -s "-screen 0 1600x1000x24" "$exe")
fi
if ((!interview)); then
  exec "${run[@]}"
fi

key_dir="${XDG_STATE_HOME:-$HOME/.local/state}/orvik"
key_file="$key_dir/interview-service.key"
if [[ ! -s "$key_file" ]]; then
  (umask 077 && mkdir -p "$key_dir" && head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n' > "$key_file")
fi
source scripts/interview-service.bash
trap 'kill "${interview_service:-}" 2>/dev/null || true' EXIT
start_interview_service build/default/services/interview/orvik-interview-service "$key_file" 8377 || exit 1
ORVIK_DESKTOP_API_BASE="http://[::1]:8377" ORVIK_DESKTOP_KEY_FILE_CMDCENTER="$key_file" "${run[@]}"
