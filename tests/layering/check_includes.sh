#!/usr/bin/env bash
# The include rules of the tree: nothing in core/ includes gui/, cli/ or a Qt header; gui/common/
# includes no other gui/ folder; cli/ includes no gui/ header. Prints each offending line.
set -euo pipefail
root=$1
cd "$root"
bad=0
check() {
    local what=$1 folder=$2 pattern=$3
    local hits
    hits=$(grep -rnE --include='*.h' --include='*.cpp' "$pattern" "$folder" || true)
    if [ -n "$hits" ]; then
        echo "$what:"
        echo "$hits"
        bad=1
    fi
}
check "core/ includes gui/ or cli/" core '^#include "(gui|cli)/'
check "core/ includes Qt" core '^#include <Q'
check "cli/ includes gui/ or Qt" cli '^#include ("gui/|<Q)'
check "gui/common/ includes another gui/ folder" gui/common '^#include "gui/[^c]|^#include "gui/c[^o]'
[ $bad -eq 0 ] && echo "include rules hold"
exit $bad
