#!/usr/bin/env bash
# check_debian.sh SOURCE-DIR VERSION MAINTAINER HOMEPAGE PRESET-VARIABLE...
# Holds debian/ to the rest of the tree: the maintainer and homepage of the build settings,
# the project's version, Build-Depends that debian-packages.txt installs, and a configure
# step that builds what the package preset (given as NAME=VALUE) builds.
set -uo pipefail
source=$1 version=$2 maintainer=$3 homepage=$4
shift 4
debian=$source/debian

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# field FILE NAME: the value of a deb822 field, continuation lines joined.
field() {
    awk -v name="$2" '
        tolower($0) ~ "^" tolower(name) ":" { sub(/^[^:]*:[ \t]*/, ""); value = $0; on = 1; next }
        on && /^[ \t]/ { value = value " " $0; next }
        { on = 0 }
        END { gsub(/[ \t]+/, " ", value); sub(/ $/, "", value); print value }' "$1"
}

# -- The people and places of the build settings.
for check in "control:Maintainer:$maintainer" "control:Homepage:$homepage" \
    "copyright:Upstream-Contact:$maintainer" "copyright:Source:$homepage"; do
    file=${check%%:*} rest=${check#*:}
    name=${rest%%:*} want=${rest#*:}
    got=$(field "$debian/$file" "$name")
    [ "$got" = "$want" ] || fail "debian/$file $name is '$got', not the build setting '$want'"
done
trailer=$(grep -m1 '^ -- ' "$debian/changelog" | sed 's/^ -- //; s/  .*//')
[ "$trailer" = "$maintainer" ] || fail "debian/changelog is signed by '$trailer', not '$maintainer'"

# -- The newest changelog entry packages this version.
entry=$(head -n1 "$debian/changelog")
package_version=$(sed -n '1s/^latin2hellas (\([^)]*\)).*/\1/p' "$debian/changelog")
if [ "${package_version%-*}" != "$version" ] || [ "$package_version" = "$version" ]; then
    fail "debian/changelog's newest entry '$entry' does not package $version as VERSION-REVISION"
fi

# -- Every Build-Depends is a package of the tree's list (debhelper-compat comes with debhelper).
listed=$(sed 's/#.*//' "$source/debian-packages.txt" | xargs -n1)
build_depends=$(field "$debian/control" Build-Depends | tr ',|' '\n' |
    sed 's/[[(<].*//; s/:.*//' | xargs -n1)
[ -n "$build_depends" ] || fail "debian/control has no Build-Depends"
for package in $build_depends; do
    [ "$package" = debhelper-compat ] && package=debhelper
    grep -qxF "$package" <<<"$listed" || fail "Build-Depends $package is not in debian-packages.txt"
done

# -- debian/rules configures as the package preset does; dh itself installs under /usr.
configured=$(sed -n 's/.*-D\([A-Z0-9_]*=[^ \\]*\).*/\1/p' "$debian/rules" | sort)
wanted=$(printf '%s\n' "$@" | grep -v '^CMAKE_INSTALL_PREFIX=/usr$' | sort)
if [ "$configured" != "$wanted" ]; then
    fail "debian/rules configures otherwise than the package preset (< preset, > rules):"
    diff <(echo "$wanted") <(echo "$configured") | grep '^[<>]'
fi
printf '%s\n' "$@" | grep -qx 'CMAKE_INSTALL_PREFIX=/usr' ||
    fail "the package preset does not install under /usr, as dh does"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "debian/ agrees with the build settings, the version, the package list and the preset"
