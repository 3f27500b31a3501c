#!/usr/bin/env bash
# The Debian package as a user meets it: built from the tree with
# dpkg-buildpackage, checked by lintian, installed with dpkg -i; then the
# manual pages, the bash completion (commands; the tracks of the image named
# on the line), the desktop entry and a play from the installed path; then
# purged, after which the file system must list exactly what it listed
# before. Installs into the running system, so it needs root (CI runs as
# root).
# Usage: package_test.sh [WORK_FOLDER]   (default: build/package)
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=${1:-${TUNAVOX_BUILD_DIR:-$root/build}/package}
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
step() { printf -- '-- %s (%s)\n' "$*" "$(date -u +%H:%M:%S)"; }

if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null; then echo "package_test: needs root or sudo" >&2; exit 1; fi
  exec sudo --preserve-env=CCACHE_BASEDIR,CCACHE_NOHASHDIR,CCACHE_DIR,TUNAVOX_BUILD_DIR,TUNAVOX_UNITY_BUILD,TUNAVOX_WERROR "$0" "$@"
fi
if dpkg-query -W -f='${Status}' tunavox 2>/dev/null | grep -q installed; then
  echo "package_test: tunavox is installed already; purge it first (dpkg --purge tunavox)" >&2
  exit 1
fi

# What a package can leave behind: everything but the volatile and private
# folders, and this test's own.
listing() {
  find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp -o -path /var/tmp \
    -o -path /var/log -o -path /var/cache -o -path /root -o -path /home -o -path /work -o -path "$work" \
    -o -path "$root" \) -prune -o -print 2>/dev/null | sort
}

step "building the package (dpkg-buildpackage)"
# A copy of the tree as it stands (committed or not), at a fixed path so
# that ccache finds the previous build's objects.
rm -rf "$work/src" "$work"/tunavox_*
mkdir -p "$work/src"
git -C "$root" ls-files -z --cached --others --exclude-standard |
  (cd "$root" && tar --null -T - -cf - --ignore-failed-read) | tar -C "$work/src" -xf -
started=$SECONDS
(cd "$work/src" && dpkg-buildpackage -b -uc -us) >"$work/build.log" 2>&1 ||
  { tail -n 40 "$work/build.log"; echo "package_test: dpkg-buildpackage failed ($work/build.log)" >&2; exit 1; }
echo "built in $((SECONDS - started)) s"
deb=$(ls "$work"/tunavox_*.deb)

step "lintian"
lintian --fail-on error,warning "$deb" || fail "lintian found faults in $deb"

step "dependencies"
# dh_shlibdeps finds the libraries the programs link; the ones the tool
# loads itself (dlopen) must be named in the package's Depends.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for soname in $(grep -rhoE 'Soname = "[^"]+"' "$root/tools" "$root/system" | sed -E 's/.*"(.*)"/\1/' | sort -u); do
  library=$(dpkg -S "*/$soname" 2>/dev/null | head -1 | cut -d: -f1)
  [[ -n $library ]] || { fail "no Debian package here holds $soname, which the tool loads"; continue; }
  grep -qE "(^|, )$library( |,|$)" <<<"$depends" || fail "the package loads $soname but does not depend on $library"
done

step "installing"
listing >"$work/before.list"
dpkg -i "$deb" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "dpkg -i failed"; }
dpkg -L tunavox | sort >"$work/files.list"

[[ $(command -v tunavox) == /usr/bin/tunavox ]] || fail "tunavox is not /usr/bin/tunavox but '$(command -v tunavox)'"
[[ $(command -v tunavox-mkdisc) == /usr/bin/tunavox-mkdisc ]] || fail "tunavox-mkdisc is not installed in /usr/bin"

step "manual pages"
for program in tunavox tunavox-mkdisc; do
  page=$(man -w "$program") || { fail "man -w $program finds no page"; continue; }
  echo "$program: $page"
done
page_text=$(MANWIDTH=200 man tunavox 2>/dev/null)
for section in COMMANDS EXAMPLES "EXIT STATUS" ENVIRONMENT; do
  grep -q "^$section" <<<"$page_text" || fail "tunavox(1) has no $section section"
done
# Every command and each of its options, as the installed tool takes them.
for command in $(tunavox __complete ''); do
  grep -qE "^ +$command\$" <<<"$page_text" || fail "tunavox(1) does not describe the command $command"
  for option in $(tunavox __complete "$command" -); do
    grep -qE -- "(^ +|,)$option( |\$)" <<<"$page_text" || fail "tunavox(1) does not describe $command $option"
  done
done
# Every exit status the tool defines, and every setting it reads from the
# environment.
for status in $(sed -n -E 's/^ *kExit[A-Za-z]* = ([0-9]+),.*/\1/p' "$root/tools/tunavox/ExitStatus.h"); do
  grep -qE "^ +$status( |\$)" <<<"$page_text" || fail "tunavox(1) does not explain exit status $status"
done
for variable in $(grep -rhoE 'getenv\("[A-Z_]+"\)' "$root/tools" "$root/system/devices/audio" | sed -E 's/.*"(.*)".*/\1/' | sort -u); do
  grep -q "$variable" <<<"$page_text" || fail "tunavox(1) does not name the environment setting $variable"
done

step "desktop entry"
desktop=/usr/share/applications/tunavox.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
mpris_name=$(grep -oE '"DesktopEntry"\) return Bus\(\)\.messageAppend\(reply, "s", "[^"]+"' \
  "$root/tools/tunavox/MprisPlayer.cpp" | sed -E 's/.*"([^"]+)"$/\1/')
[[ -f /usr/share/applications/$mpris_name.desktop ]] || fail "MPRIS names the desktop entry '$mpris_name', which is not installed"

step "a disc image from the installed tunavox-mkdisc"
disc=$work/disc
rm -rf "$disc" && mkdir -p "$disc"
tunavox-mkdisc --first-track 4 "$disc/disc.cue" sine,1s sine=660,1s mode1,1s >/dev/null || fail "tunavox-mkdisc failed"

step "bash completion"
# What bash offers for a line, in an interactive-like shell that loaded
# bash-completion as a login shell does; the tunavox function is loaded on
# first use, as it is on a desktop.
completions() {
  bash -c '
    source /usr/share/bash-completion/bash_completion
    _completion_loader tunavox
    complete -p tunavox >&2
    COMP_LINE=$1 COMP_POINT=${#1}
    read -r -a COMP_WORDS <<<"$1"
    [[ $1 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    function=$(complete -p tunavox | sed -E "s/.*-F ([^ ]+).*/\1/")
    "$function" tunavox "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort | xargs' _ "$1" 2>"$work/complete.err"
}
expect_completion() {
  local line=$1 wanted=$2 got
  got=$(completions "$line")
  [[ $got == "$wanted" ]] || fail "completing '$line' offered '$got', not '$wanted' ($(cat "$work/complete.err"))"
  echo "'$line' -> $got"
}
[[ $(bash -c 'compgen -c tunavox' | sort -u | xargs) == "tunavox tunavox-mkdisc" ]] || fail "bash does not find the programs"
expect_completion "tunavox pl" "play"
expect_completion "tunavox play --image $disc/disc.cue " "4 5"
expect_completion "tunavox --image $disc/disc.cue render " "4 5"
expect_completion "tunavox play --output nu" "null"
expect_completion "tunavox render --ima" "--image"
grep -q -- '-F _tunavox tunavox' "$work/complete.err" || fail "complete -p does not name the tunavox function"

step "playing from the installed path"
status=0
/usr/bin/tunavox play --image "$disc/disc.cue" --output null >"$work/play.log" 2>&1 || status=$?
((status == 0)) || { cat "$work/play.log"; fail "tunavox play ended with status $status"; }
grep -q 'track 5' "$work/play.log" || { cat "$work/play.log"; fail "tunavox play did not reach the disc's last audio track"; }

step "purging"
dpkg --purge tunavox >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "dpkg --purge failed"; }
listing >"$work/after.list"
if ! diff -u "$work/before.list" "$work/after.list" >"$work/left.diff"; then
  cat "$work/left.diff"
  fail "purging did not leave the file system as it was"
fi

echo "installed files:"
cat "$work/files.list"
if ((failures > 0)); then
  echo "package_test: $failures check(s) failed"
  exit 1
fi
echo "package_test: passed"
