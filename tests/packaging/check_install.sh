#!/usr/bin/env bash
# check_install.sh CMAKE BUILD-DIR SOURCE-DIR VERSION WITH-GUI(0|1) HOMEPAGE DEVELOPER
# Runs `cmake --install` of BUILD-DIR into a temporary DESTDIR under /usr and checks the
# installed tree: exactly the expected files with their modes, working programs, icons of
# the right pixel sizes, a desktop entry and AppStream data that agree with each other, with
# the installed files and with the build settings, readable man pages, and the copyright
# file.
set -uo pipefail
cmake=$1 build=$2 source=$3 version=$4 gui=$5 homepage=$6 developer=$7
app_id=org.latin2hellas.latin2hellas
sizes=(16 24 32 48 64 128 256)

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

dest=$(mktemp -d "${TMPDIR:-/tmp}/l2h-install.XXXXXX") || exit 1
trap 'rm -rf "$dest"' EXIT
if ! DESTDIR="$dest" "$cmake" --install "$build" --prefix /usr >"$dest.log" 2>&1; then
    cat "$dest.log"
    rm -f "$dest.log"
    echo "FAIL: cmake --install"
    exit 1
fi
rm -f "$dest.log"
usr=$dest/usr

# -- The layout: these files and no others (a stray install rule from elsewhere shows here).
expected=("755 bin/l2h" "644 share/doc/latin2hellas/copyright" "644 share/man/man1/l2h.1.gz"
    "644 share/latin2hellas/greek-words.tsv"
    "644 share/bash-completion/completions/l2h"
    "644 share/fish/vendor_completions.d/l2h.fish"
    "644 share/zsh/vendor-completions/_l2h")
if [ "$gui" = 1 ]; then
    expected+=("755 bin/latin2hellas"
        "644 share/applications/$app_id.desktop"
        "644 share/metainfo/$app_id.metainfo.xml"
        "644 share/icons/hicolor/scalable/apps/$app_id.svg"
        "644 share/man/man1/latin2hellas.1.gz")
    for size in "${sizes[@]}"; do
        expected+=("644 share/icons/hicolor/${size}x${size}/apps/$app_id.png")
    done
fi
if ! command -v gzip >/dev/null; then # without gzip the pages go in as they are
    expected=("${expected[@]/%.1.gz/.1}")
fi
actual=$(cd "$usr" && find . -path ./. -o \( -type f -o -type l \) -printf '%m %P\n' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
if [ "$actual" != "$wanted" ]; then
    fail "installed files differ from the expected layout (< expected, > installed):"
    diff <(echo "$wanted") <(echo "$actual") | grep '^[<>]'
fi
if find "$usr" -type d ! -perm 755 | grep -q .; then
    fail "folders not rwxr-xr-x: $(find "$usr" -type d ! -perm 755 -printf '%P ')"
fi

# -- The programs run from where they were installed, on nothing but system libraries.
for program in l2h latin2hellas; do
    [ -x "$usr/bin/$program" ] || continue
    if command -v ldd >/dev/null && ldd "$usr/bin/$program" | grep -q 'not found'; then
        fail "$program: unresolved libraries: $(ldd "$usr/bin/$program" | grep 'not found')"
    fi
done
if [ -x "$usr/bin/l2h" ]; then
    out=$("$usr/bin/l2h" convert kalimera 2>&1)
    [ "$out" = "ΚΑΛΙΜΕΡΑ" ] || fail "installed l2h convert kalimera gave '$out'"
    out=$("$usr/bin/l2h" --version 2>&1)
    [[ "$out" == *"$version"* ]] || fail "installed l2h --version gave '$out', not $version"
fi

# -- Icons: PNGs of the size their folder names, and the SVG the window itself uses.
png_size() { # prints "WIDTHxHEIGHT" from the PNG header, or nothing when it is not a PNG
    local magic
    magic=$(od -An -tx1 -N8 "$1" | tr -d ' \n')
    [ "$magic" = 89504e470d0a1a0a ] || return 0
    local w h
    w=$(od -An -tu4 --endian=big -j16 -N4 "$1" | tr -d ' ')
    h=$(od -An -tu4 --endian=big -j20 -N4 "$1" | tr -d ' ')
    echo "${w}x${h}"
}
if [ "$gui" = 1 ]; then
    for size in "${sizes[@]}"; do
        png=$usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png
        [ -f "$png" ] || continue
        got=$(png_size "$png")
        [ "$got" = "${size}x${size}" ] || fail "$png is '${got:-not a PNG}', not ${size}x${size}"
    done
    svg=$usr/share/icons/hicolor/scalable/apps/$app_id.svg
    [ -f "$svg" ] && ! cmp -s "$svg" "$source/gui/resources/icons/latin2hellas.svg" &&
        fail "the scalable icon is not the program's own SVG"
    # Letters drawn with <text> would depend on the fonts the user has installed.
    [ -f "$svg" ] && grep -qE '<(text|tspan|textPath)[ >]' "$svg" &&
        fail "the scalable icon draws text, which needs installed fonts: convert it to paths"
fi

# -- Desktop entry and AppStream data: valid, and naming what was installed.
desktop=$usr/share/applications/$app_id.desktop
metainfo=$usr/share/metainfo/$app_id.metainfo.xml
key() { sed -n "s/^$1=//p" "$desktop" | head -n1; }
if [ "$gui" = 1 ] && [ -f "$desktop" ]; then
    if command -v desktop-file-validate >/dev/null; then
        # It exits 0 on hints too; those are worth fixing as well.
        if ! out=$(desktop-file-validate "$desktop" 2>&1) || [ -n "$out" ]; then
            fail "desktop-file-validate: $out"
        fi
    else
        echo "note: desktop-file-validate is not installed; desktop entry not validated"
    fi
    exec_program=$(key Exec | cut -d' ' -f1)
    [ -x "$usr/bin/$exec_program" ] || fail "Exec= names '$exec_program', which is not in bin/"
    icon=$(key Icon)
    [ -f "$usr/share/icons/hicolor/scalable/apps/$icon.svg" ] ||
        fail "Icon= names '$icon', which has no scalable icon"
    [ -f "$usr/share/icons/hicolor/48x48/apps/$icon.png" ] ||
        fail "Icon= names '$icon', which has no 48x48 icon"
    # A folder entry would make the program a candidate default folder handler.
    ! grep -q '^MimeType=.*inode/directory' "$desktop" ||
        fail "the launcher claims inode/directory"
fi
if [ "$gui" = 1 ] && [ -f "$metainfo" ]; then
    if command -v appstreamcli >/dev/null; then
        # Nothing at all, not even a pedantic note.
        out=$(appstreamcli validate --pedantic --no-net --no-color "$metainfo" 2>&1)
        status=$?
        issues=$(grep -E '^[EWIP]: ' <<<"$out")
        if [ "$status" -ne 0 ] || [ -n "$issues" ]; then
            fail "appstreamcli validate --pedantic: $out"
        fi
    else
        echo "note: appstreamcli is not installed; AppStream data not validated"
    fi
    tag() { sed -n "s:.*<$1>\(.*\)</$1>.*:\1:p" "$metainfo"; }
    [ "$(tag developer_name)" = "$developer" ] ||
        fail "metainfo developer '$(tag developer_name)' is not the build setting '$developer'"
    url=$(sed -n 's:.*<url type="homepage">\(.*\)</url>.*:\1:p' "$metainfo")
    [ "$url" = "$homepage" ] || fail "metainfo homepage '$url' is not the build setting '$homepage'"
    # Each screenshot is one of the README's pictures, published under the homepage.
    shots=$(tag image)
    [ -n "$shots" ] || fail "metainfo has no screenshots"
    while read -r shot; do
        [ -n "$shot" ] || continue
        name=${shot#"$homepage/screenshots/"}
        if [ "$name" = "$shot" ] || [ ! -f "$source/docs/screenshots/$name" ] ||
            ! grep -qF "(docs/screenshots/$name)" "$source/README.md"; then
            fail "screenshot $shot is not $homepage/screenshots/ and a picture of the README"
        fi
    done <<<"$shots"
    grep -q '<content_rating type="oars-1.1"' "$metainfo" || fail "metainfo has no OARS rating"
    id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$metainfo" | head -n1)
    [ "$id" = "$app_id" ] || fail "metainfo id '$id' is not $app_id"
    launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
    [ "$launchable" = "$(basename "$desktop")" ] ||
        fail "metainfo launchable '$launchable' is not the installed $(basename "$desktop")"
    while read -r binary; do
        [ -x "$usr/bin/$binary" ] || fail "metainfo provides binary '$binary', not installed"
    done < <(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "$metainfo")
    newest=$(sed -n 's:.*<release version="\([^"]*\)".*:\1:p' "$metainfo" | head -n1)
    [ "$newest" = "$version" ] || fail "newest metainfo release is '$newest', not $version"
fi

# -- No installed file, the programs included, names a domain kept for examples (RFC 2606):
# an address a user is shown or sent to is the project's own.
placeholders=$(grep -rlaE '(^|[^A-Za-z0-9-])example\.(com|net|org)([^A-Za-z0-9-]|$)' "$usr" |
    sed "s|^$usr/||")
[ -z "$placeholders" ] || fail "installed files name an example domain: $placeholders"

# -- Man pages: they render without warnings and carry this version.
for page in "$usr"/share/man/man1/*; do
    [ -f "$page" ] || continue
    name=$(basename "$page")
    if [[ "$page" == *.gz ]]; then
        gzip -t "$page" 2>/dev/null || { fail "$name is not a valid gzip file"; continue; }
        text=$(gzip -dc "$page")
    else
        text=$(cat "$page")
    fi
    th=$(grep -m1 '^\.TH' <<<"$text")
    [[ "$th" == *"Latin2Hellas $version"* ]] || fail "$name: header '$th' lacks 'Latin2Hellas $version'"
    if command -v man >/dev/null; then
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "$name: man reports: $warnings"
    fi
done

# -- The copyright file: Debian's format, carrying the whole licence text.
copyright=$usr/share/doc/latin2hellas/copyright
if [ -f "$copyright" ]; then
    [ "$(head -n1 "$copyright")" = \
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
        fail "copyright does not open with the Format line"
    grep -qx 'License: Expat' "$copyright" || fail "copyright names no Expat licence"
    holder=$(sed -n 's/^Copyright (c) //p' "$source/LICENSE")
    grep -qxF "Copyright: $holder" "$copyright" || fail "copyright lacks 'Copyright: $holder'"
    # The stand-alone Expat paragraph, less its one-space indent and its " ." paragraph
    # marks: the licence text comes back.
    body=$(awk 'prev == "" && /^License: Expat$/ { on = 1; next } on && /^$/ { exit } on { print }
        { prev = $0 }' "$copyright" | sed 's/^ \.$//; s/^ //')
    licence=$(sed -n '/^Copyright (c) /,$p' "$source/LICENSE" | tail -n +2 | sed '/./,$!d')
    [ "$body" = "$licence" ] || fail "the licence text in copyright differs from LICENSE"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "installed layout ok ($(echo "$actual" | wc -l) files)"
