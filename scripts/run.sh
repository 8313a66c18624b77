#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. Arguments go to the program
# (a folder to open).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target latin2hellas l2h
exec build/release/gui/latin2hellas "$@"
