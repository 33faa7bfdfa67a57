# Sourced by scripts/start.sh (and its test): the interview service started
# beside the console.
#   start_interview_service PROGRAM KEY_FILE PORT
# starts PROGRAM on [::1]:PORT with the key in KEY_FILE, in the background,
# and waits for its port line. Then it says where the service listens,
# leaves its process id in `interview_service` and returns 0. When the
# service ends first, its own line on standard error has said why; this
# says that it did not start and returns 1.
start_interview_service() {
  local program=$1 key_file=$2 port=$3 out line status=0
  exec {out}< <(exec "$program" --key-file "$key_file" --host ::1 --port "$port")
  interview_service=$!
  if ! IFS= read -r -u "$out" line; then
    exec {out}<&-
    wait "$interview_service" || status=$?
    echo "start: the interview service did not start (exit $status; the line above says why), so the console is not started either." >&2
    return 1
  fi
  # nothing more comes on its standard output
  exec {out}<&-
  echo "start: interview service on http://[::1]:$line, the console's API base for this run."
}
