#!/usr/bin/env bash
# Formats the project's own C++ with Debian's clang-format 14 and .clang-format,
# and the page with Prettier and web/.prettierrc.json.
#   scripts/format.sh          rewrites what differs, in place
#   scripts/format.sh --check  changes nothing; fails listing the files that differ
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
case "${1:-}" in
  "") ;;
  --check) check=1 ;;
  *) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
esac

clang_format=/usr/bin/clang-format
if [[ "$("$clang_format" --version)" != *"clang-format version 14."* ]]; then
  echo "format: $clang_format is not clang-format 14 (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

# Tracked sources only: nothing generated at build time, nothing under web/.
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.cc' '*.h' '*.hpp' '*.ipp' ':!:web/**')

jobs=$(nproc)
status=0
if ((check)); then
  # a file clang-format cannot read is listed too: its output then differs
  mapfile -t differ < <(printf '%s\0' "${files[@]}" |
    xargs -0 -n 20 -P "$jobs" sh -c 'for f; do "$0" --style=file "$f" | cmp -s - "$f" || echo "$f"; done' "$clang_format" |
    sort)
  if ((${#differ[@]})); then
    echo "format: these files differ from the committed C++ format (run scripts/format.sh):" >&2
    printf '  %s\n' "${differ[@]}" >&2
    status=1
  fi
  (cd web && npm run --silent format:check) || status=1
else
  printf '%s\0' "${files[@]}" | xargs -0 -n 20 -P "$jobs" "$clang_format" --style=file -i
  (cd web && npm run --silent format >/dev/null)
fi
exit "$status"
