#!/usr/bin/env bash
# The Debian package, end to end:
# 1. `cpack -G DEB` in the build folder makes exactly one zendrel_*.deb,
#    depending on ffmpeg, Qt's platform plugins and the libraries the
#    programs link, and holding the programs, data and desktop files.
# 2. When run as root on Debian (apt-get and dpkg here), and only then:
#    `apt-get install ./zendrel_*.deb`; the menu entry's program resolves to
#    the installed window; the installed programs run for a user elsewhere
#    (check-installed-programs.sh) and write nothing into the package's
#    folders; `apt-get purge` leaves none of the package's files and no
#    empty folder of its own, while the user's files stay.
# Otherwise step 2 is skipped with a message. A zendrel package installed
# before the test is left alone (step 2 skipped).
#
#   packaging/test-package.sh <build folder>
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
fail() { echo "package: $*" >&2; exit 1; }

# --- 1. the package ------------------------------------------------------------
cd "$build"
rm -f zendrel_*.deb
cpack -G DEB > cpack.log 2>&1 || { cat cpack.log; fail "cpack -G DEB failed"; }
debs=(zendrel_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "cpack made ${#debs[@]} packages: ${debs[*]}"
deb=$build/${debs[0]}
depends=$(dpkg-deb -f "$deb" Depends)
for need in ffmpeg qt6-qpa-plugins libqt6core6 libqt6widgets6 libc6; do
  [[ ", $depends," == *", $need"[\ ,]* ]] || fail "Depends lacks $need: $depends"
done
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/zendrel ./usr/lib/zendrel/libm9s.exe ./usr/share/zendrel/language/en.ini \
            ./usr/share/applications/zendrel.desktop ./usr/share/metainfo/example.zendrel.Zendrel.metainfo.xml \
            ./usr/share/icons/hicolor/scalable/apps/zendrel.svg; do
  grep -qxF "$path" <<< "$contents" || fail "$(basename "$deb") holds no $path"
done
echo "package: built $deb ($(du -k "$deb" | cut -f1) KiB), Depends: $depends"

# --- 2. installed, used and removed ----------------------------------------------
if [[ $(id -u) -ne 0 || ! -f /etc/debian_version ]] || ! command -v apt-get > /dev/null; then
  echo "package: installing it needs root on Debian; the install, run and removal are skipped"
  exit 0
fi
if dpkg-query -W -f='${Status}' zendrel 2>/dev/null | grep -q 'ok installed'; then
  echo "package: zendrel is installed on this machine already and is left alone; the install, run and removal are skipped"
  exit 0
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zendrel-package.XXXXXX")
apt_options=(-y -qq --no-install-recommends -o DPkg::Lock::Timeout=120)
cleanup() {
  if dpkg-query -W -f='${Status}' zendrel 2>/dev/null | grep -q 'ok installed'; then
    DEBIAN_FRONTEND=noninteractive apt-get purge "${apt_options[@]}" zendrel > /dev/null 2>&1 || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

DEBIAN_FRONTEND=noninteractive apt-get install "${apt_options[@]}" "$deb" > "$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; fail "apt-get install $deb failed"; }
mapfile -t owned < <(dpkg -L zendrel)

# The menu entry starts the installed window: its Exec resolves on PATH.
entry=/usr/share/applications/zendrel.desktop
exec_line=$(grep -m1 '^Exec=' "$entry")
exec_program=${exec_line#Exec=}
exec_program=${exec_program%% *}
[[ $(command -v "$exec_program") == /usr/bin/zendrel ]] || fail "the menu entry runs $exec_program, found at '$(command -v "$exec_program" || true)'"

# What a program folder would hold beside the executable must not appear.
package_folders() {
  find /usr/share/zendrel /usr/lib/zendrel /usr/bin/config.ini /usr/bin/logFile.txt /usr/bin/libm9s.exe 2> /dev/null | sort || true
}
state_before=$(package_folders)
"$src/packaging/check-installed-programs.sh" /usr/bin "$scratch/user"
state_after=$(package_folders)
[[ $state_before == "$state_after" ]] ||
  fail "running wrote into the package's folders: $(diff <(echo "$state_before") <(echo "$state_after") | grep '^>' | tr '\n' ' ')"

DEBIAN_FRONTEND=noninteractive apt-get purge "${apt_options[@]}" zendrel > "$scratch/remove.log" 2>&1 ||
  { cat "$scratch/remove.log"; fail "apt-get purge zendrel failed"; }
left=()
for path in "${owned[@]}"; do
  [[ $path == /. ]] && continue
  if [[ -d $path && ! -L $path ]]; then
    # A folder may stay while it holds other files or another package owns it.
    if [[ -z $(ls -A "$path") ]] && ! dpkg-query -S "$path" > /dev/null 2>&1; then
      left+=("$path/")
    fi
  elif [[ -e $path || -L $path ]]; then
    left+=("$path")
  fi
done
((${#left[@]} == 0)) || fail "left after removal: ${left[*]}"
[[ -s $scratch/user/home/.config/zendrel/config.ini ]] || fail "the removal took the user's config.ini"
if [[ -f $scratch/user/clips/clip.avi ]]; then
  [[ -s $scratch/user/out/clip.mp4 ]] || fail "the removal took the user's converted file"
fi
echo "package: installed, run and removed; ${#owned[@]} paths of the package, none left behind"
