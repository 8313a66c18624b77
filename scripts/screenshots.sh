#!/usr/bin/env bash
# Makes the guide's screenshots of every window under Xvfb into docs/screenshots/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --preset dev >/dev/null
cmake --build --preset dev --target main_screenshots window_screenshots spell_screenshots
out=$root/docs/screenshots
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb
for tool in tests/gui/main/main_screenshots tests/gui/alphabet/window_screenshots \
    tests/gui/spell/spell_screenshots; do
    xvfb-run -a -s "-screen 0 1280x800x24" "build/dev/$tool" "$out"
done
