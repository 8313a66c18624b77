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
# Where the preset builds Release, the package builds None, so that dpkg-buildflags alone
# sets the optimisation (DEB_BUILD_OPTIONS=noopt works), and adds Release's NDEBUG by hand.
configured=$(sed -n 's/.*-D\([A-Z0-9_]*=[^ \\]*\).*/\1/p' "$debian/rules" | sort)
wanted=$(printf '%s\n' "$@" | grep -v '^CMAKE_INSTALL_PREFIX=/usr$' |
    sed 's/^CMAKE_BUILD_TYPE=Release$/CMAKE_BUILD_TYPE=None/' | sort)
grep -qx 'CMAKE_BUILD_TYPE=None' <<<"$configured" ||
    fail "debian/rules does not build with CMAKE_BUILD_TYPE=None, which leaves the flags to dpkg-buildflags"
grep -qE '^export DEB_CPPFLAGS_MAINT_APPEND *[+:]?= *(.* )?-DNDEBUG( |$)' "$debian/rules" ||
    fail "debian/rules does not add -DNDEBUG, as the Release build it stands for does"
# The word list is counted from the packages tools/greek_corpus/packages.txt names and from
# nothing else the build system has: each is a Build-Depends (so in debian-packages.txt too),
# so that the package's list is the developers', and debian/copyright names those it installs.
counted=$(sed 's/#.*//' "$source/tools/greek_corpus/packages.txt" | xargs -n1)
[ -n "$counted" ] || fail "tools/greek_corpus/packages.txt names no package"
for package in $counted libicu-dev; do
    grep -qxF "$package" <<<"$build_depends" ||
        fail "the word list's source $package is not in Build-Depends"
done
for named in libreoffice-l10n-el libreoffice-help-el dict-freedict-ell-eng dict-freedict-eng-ell \
    tesseract-ocr-ell libicu72 MPL-2.0 CC-BY-SA-3.0 Apache-2.0 greek-words.tsv; do
    grep -qF "$named" "$debian/copyright" || fail "debian/copyright does not name $named, a source of the word list"
done
# No address in the package's files is a placeholder (RFC 2606).
placeholders=$(grep -rlE '(^|[^A-Za-z0-9-])example\.(com|net|org)([^A-Za-z0-9-]|$)' "$debian")
[ -z "$placeholders" ] || fail "debian/ names an example domain: $placeholders"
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
