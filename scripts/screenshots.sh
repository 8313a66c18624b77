#!/usr/bin/env bash
# Makes the guide's screenshots of every window under Xvfb into docs/screenshots/.
# With --dark [FOLDER], draws them under a dark desktop theme into FOLDER instead (default
# build/screenshots-dark), to check that every fixed colour stays readable.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out=$root/docs/screenshots
theme=()
if [ "${1:-}" = --dark ]; then
    out=$(realpath -m "${2:-build/screenshots-dark}")
    theme=(--dark)
fi
cmake --preset dev >/dev/null
cmake --build --preset dev --target main_screenshots window_screenshots spell_screenshots \
    folder_menu_screenshots folder_chooser_screenshot l2h_greek_words
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb
# The Greek spelling's word frequencies as the build made them, where an installed program
# finds its own (the screenshot programs are not beside the build's data folder).
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
mkdir "$data/latin2hellas"
ln -s "$root/build/dev/data/greek-words.tsv" "$data/latin2hellas/greek-words.tsv"
export XDG_DATA_DIRS="$data:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
for tool in tests/gui/main/main_screenshots tests/gui/alphabet/window_screenshots \
    tests/gui/spell/spell_screenshots tests/gui/folder_menu/folder_menu_screenshots; do
    xvfb-run -a -s "-screen 0 1280x800x24" "build/dev/$tool" "$out" "${theme[@]}"
done
# Qt's folder chooser as a Greek desktop shows it.
LANG=el_GR.UTF-8 LC_ALL= LC_MESSAGES= LANGUAGE= xvfb-run -a -s "-screen 0 1280x800x24" \
    build/dev/tests/gui/main/folder_chooser_screenshot "$out" "${theme[@]}"
