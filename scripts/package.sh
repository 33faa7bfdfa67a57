#!/usr/bin/env bash
# Builds the two Debian packages, orvik-desktop and orvik-interview-service,
# into build/default/packages, from a fresh clone as from a built tree:
# installs what building them needs and is missing, builds the page and the
# programs the packages hold with their manual pages (only what changed),
# and runs CPack.
#   scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh package
scripts/build.sh default orvik-desktop yaskel_server orvik-interview-service orvik_man_pages
cpack --config build/default/CPackConfig.cmake -B build/default/packages
