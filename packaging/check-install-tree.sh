#!/usr/bin/env bash
# The install tree: `cmake --install <build> --prefix <scratch>`, then
# - every file in its place (bin/, lib/zendrel/, share/zendrel/, the desktop
#   entry, metainfo and icons) and nothing of a user's program folder
#   (config.ini, log, carrier) among them;
# - the desktop entry and metainfo valid where they are installed, the
#   entry's Exec naming an installed program;
# - the installed programs finding their data and encoder from their own
#   location (check-installed-programs.sh) and writing nothing into the
#   install.
#
#   packaging/check-install-tree.sh <build folder>
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zendrel-install-tree.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "install_tree: $*" >&2; exit 1; }

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" > "$scratch/install.log" || { cat "$scratch/install.log"; fail "cmake --install failed"; }

# --- the files ----------------------------------------------------------------
[[ -x $prefix/bin/zendrel ]] || fail "no bin/zendrel"
[[ -x $prefix/lib/zendrel/libm9s.exe ]] || fail "no lib/zendrel/libm9s.exe"
for f in language/en.ini language/gb.ini help/en/index.html help/gb/index.html splash-en.bmp splash-gb.bmp; do
  [[ -f $prefix/share/zendrel/$f ]] || fail "no share/zendrel/$f"
done
shipped=$(cd "$src/data/profile" && ls | sort)
installed=$(cd "$prefix/share/zendrel/profile" && ls | sort)
[[ $shipped == "$installed" ]] || fail "share/zendrel/profile differs from data/profile: $(diff <(echo "$shipped") <(echo "$installed") | tr '\n' ' ')"
skins=$(grep -c '^skin[[:space:]]' "$src/data/skins/palettes.txt")
[[ $(find "$prefix/share/zendrel/skins" -name '*.ssk' | wc -l) -eq $skins ]] || fail "share/zendrel/skins does not hold the $skins skins"
[[ -f $prefix/share/applications/zendrel.desktop ]] || fail "no desktop entry"
[[ -f $prefix/share/metainfo/example.zendrel.Zendrel.metainfo.xml ]] || fail "no metainfo"
[[ -f $prefix/share/icons/hicolor/scalable/apps/zendrel.svg ]] || fail "no scalable icon"
for png in "$build"/Zendrel/share/icons/hicolor/*x*/apps/zendrel.png; do
  [[ -e $png ]] || continue
  size=$(basename "$(dirname "$(dirname "$png")")")
  [[ -f $prefix/share/icons/hicolor/$size/apps/zendrel.png ]] || fail "no $size icon"
done
# Only Zendrel's own places, and no user file or carrier among them.
stray=$(cd "$prefix" && find . -mindepth 1 \( -type f -o -type l \) \
  ! -path './bin/zendrel' ! -path './bin/zendrel-cli' ! -path './lib/zendrel/libm9s.exe' \
  ! -path './share/zendrel/*' ! -path './share/applications/zendrel.desktop' \
  ! -path './share/metainfo/example.zendrel.Zendrel.metainfo.xml' ! -path './share/icons/hicolor/*/apps/zendrel.*')
[[ -z $stray ]] || fail "files outside Zendrel's places: $stray"
user_files=$(find "$prefix" \( -name config.ini -o -name logFile.txt -o -name plug.exe -o -name '*.part' \) -printf '%P ')
[[ -z $user_files ]] || fail "installed with a program folder's own files: $user_files"

# --- the desktop files where they are installed ---------------------------------
desktop-file-validate "$prefix/share/applications/zendrel.desktop" || fail "desktop-file-validate"
appstreamcli validate-tree --no-net --override=cid-maybe-not-rdns=pedantic "$prefix" > "$scratch/appstream.log" 2>&1 ||
  { cat "$scratch/appstream.log"; fail "appstreamcli validate-tree"; }
exec_line=$(grep -m1 '^Exec=' "$prefix/share/applications/zendrel.desktop")
exec_program=${exec_line#Exec=}
exec_program=${exec_program%% *}
[[ -x $prefix/bin/$exec_program ]] || fail "the desktop entry runs $exec_program, which is not in bin/"

# --- the installed programs, run by a user elsewhere ----------------------------
before=$(cd "$prefix" && find . | sort)
"$src/packaging/check-installed-programs.sh" "$prefix/bin" "$scratch/user"
after=$(cd "$prefix" && find . | sort)
[[ $before == "$after" ]] || fail "running wrote into the install: $(diff <(echo "$before") <(echo "$after") | grep '^>' | tr '\n' ' ')"
echo "install_tree: the install tree is complete and the installed programs run from it"
