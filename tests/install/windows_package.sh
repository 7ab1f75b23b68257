#!/usr/bin/env bash
# The Windows zip and installer, made by tools/package-windows from a stand-in program folder
# (small programs and DLLs compiled here from a few lines of C, importing one another as the real
# ones do), and the installer and its uninstaller run silently under Wine.
#
#   windows_package.sh BUILD_DIR SOURCE_DIR
#
# Runs in the Wine prefix of tools/test-windows (WINEPREFIX). Ends with status 0 when every check
# held; each failed check is printed.
set -euo pipefail
[ -n "${WINEPREFIX:-}" ] || { echo "windows_package.sh: WINEPREFIX is not set (tools/test-windows sets it)" >&2; exit 2; }
build=$1
source=$2
work="$build/package-test"
rm -rf "$work"
mkdir -p "$work"
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
cc=x86_64-w64-mingw32-gcc-posix
failures=0
version=$(sed -n 's/^project(parlowen VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# --- the stand-in folder ------------------------------------------------------------------------
cat >"$work/library.c" <<'EOF'
__declspec(dllexport) int stand_in_answer(void) { return 42; }
EOF
cat >"$work/program.c" <<'EOF'
#include <stdio.h>
__declspec(dllimport) int stand_in_answer(void);
int main(void) { printf("answer %d\n", stand_in_answer()); return 0; }
EOF
full="$work/full"
mkdir -p "$full"
$cc -shared -o "$full/whisper.dll" "$work/library.c"
$cc -shared -o "$full/ggml-base.dll" "$work/library.c"
$cc -shared -o "$full/ggml-cpu-haswell.dll" "$work/library.c"
$cc -shared -o "$full/ggml-cpu-x64.dll" "$work/library.c"
$cc -o "$full/parlowen-cli.exe" "$work/program.c" "$full/whisper.dll"
$cc -mwindows -o "$full/parlowen.exe" "$work/program.c" "$full/whisper.dll"
printf 'stand-in speech detector' >"$full/speech-detector.bin"

# --- folders that lack something ----------------------------------------------------------------
# Each case: what to remove from a copy of the full folder, and what the message must name.
cases=(
    "parlowen.exe|parlowen.exe"
    "parlowen-cli.exe|parlowen-cli.exe"
    "ggml-cpu-haswell.dll ggml-cpu-x64.dll|ggml-cpu-*.dll"
    "whisper.dll|whisper.dll (imported by parlowen-cli.exe)"
    "speech-detector.bin|speech-detector.bin"
)
for entry in "${cases[@]}"; do
    removed=${entry%%|*}
    named=${entry#*|}
    lacking="$work/lacking"
    rm -rf "$lacking"
    cp -r "$full" "$lacking"
    for file in $removed; do rm "$lacking/$file"; done
    # Packages of an earlier run, which must not pass for this one's.
    touch "$lacking/parlowen-$version-windows-x64.zip" "$lacking/parlowen-$version-setup.exe"
    if "$source/tools/package-windows" --folder "$lacking" >"$work/out.txt" 2>&1; then
        fail "packed a folder without $removed"
    elif ! grep -qF -- "$named" "$work/out.txt"; then
        fail "the message for a folder without $removed does not name $named:"
        cat "$work/out.txt"
    fi
    [ -z "$(ls "$lacking"/*.zip "$lacking"/*setup.exe 2>/dev/null)" ] ||
        fail "a package is left beside a folder without $removed"
done

# --- the zip ------------------------------------------------------------------------------------
"$source/tools/package-windows" --folder "$full" >"$work/out.txt" 2>&1 || {
    cat "$work/out.txt"
    fail "tools/package-windows failed on a complete folder"
    exit 1
}
zip_file="$full/parlowen-$version-windows-x64.zip"
setup="$full/parlowen-$version-setup.exe"
unzip -q "$zip_file" -d "$work/unzipped"
for file in parlowen.exe parlowen-cli.exe whisper.dll ggml-base.dll ggml-cpu-haswell.dll ggml-cpu-x64.dll \
    speech-detector.bin licences/whisper.cpp.txt; do
    [ -f "$work/unzipped/Parlowen/$file" ] || fail "the zip lacks Parlowen/$file"
done
[ -z "$(unzip -Z1 "$zip_file" | grep -v '^Parlowen/')" ] || fail "the zip holds files outside Parlowen/"
# The unpacked folder runs wherever it is put.
answer=$("$wine" "$work/unzipped/Parlowen/parlowen-cli.exe" 2>/dev/null | tr -d '\r')
[ "$answer" = "answer 42" ] || fail "parlowen-cli.exe from the zip said '$answer'"

# --- the installer under Wine -------------------------------------------------------------------
# What the registry holds under a key, as text (reg export writes UTF-16).
registry() {
    rm -f "$work/export.reg"
    "$wine" reg export "$1" "$work/export.reg" /y >/dev/null 2>&1 || return 0
    iconv -f UTF-16LE -t UTF-8 "$work/export.reg" | tr -d '\r'
}
classes='HKEY_CURRENT_USER\Software\Classes'
uninstall_key='HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\Parlowen'

# Another program already owns .mp3 for this user: its default stays, and so do its entries.
"$wine" reg add "$classes\\.mp3" /ve /d Other.Mp3 /f >/dev/null 2>&1
"$wine" reg add "$classes\\.mp3\\OpenWithProgids" /v Other.Mp3 /d "" /f >/dev/null 2>&1

"$wine" "$setup" /S >/dev/null 2>&1 || fail "the installer ended with status $?"
local_appdata=$("$wine" cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')
appdata=$("$wine" cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
folder=$("$wine" winepath -u "$local_appdata\\Programs\\Parlowen" 2>/dev/null)
shortcut=$("$wine" winepath -u "$appdata\\Microsoft\\Windows\\Start Menu\\Programs\\Parlowen.lnk" 2>/dev/null)
for file in parlowen.exe parlowen-cli.exe whisper.dll ggml-cpu-x64.dll speech-detector.bin licences/whisper.cpp.txt \
    uninstall.exe; do
    [ -f "$folder/$file" ] || fail "the installer did not install $file into $folder"
done
[ -f "$shortcut" ] || fail "no Start menu entry at $shortcut"
answer=$("$wine" "$folder/parlowen-cli.exe" 2>/dev/null | tr -d '\r')
[ "$answer" = "answer 42" ] || fail "the installed parlowen-cli.exe said '$answer'"

installed=$(registry "$classes")
extensions=$(sed -n '/kMediaExtensions = {/,/};/p' "$source/src/engine/intake.h" | grep -o '"[a-z0-9]*"' | tr -d '"')
for extension in $extensions; do
    grep -qxF "[$classes\\.$extension\\OpenWithProgids]" <<<"$installed" ||
        fail "no Open with entry for .$extension"
done
grep -qF "\"Parlowen.Media\"=\"\"" <<<"$installed" || fail "the extensions do not name Parlowen.Media"
[ "$(grep -cxF "[$classes\\Applications\\parlowen.exe\\SupportedTypes]" <<<"$installed")" = 1 ] ||
    fail "parlowen.exe lists no supported types"
grep -qF '\"%1\"' <<<"$installed" || fail "no open command that passes the file"
mp3=$(registry "$classes\\.mp3")
grep -qxF '@="Other.Mp3"' <<<"$mp3" || fail ".mp3's default program was changed:"$'\n'"$mp3"
registry "$uninstall_key" | grep -qF '"DisplayName"="Parlowen"' || fail "not in the list of installed apps"

# --- the uninstaller ----------------------------------------------------------------------------
# A file of the user's in the program folder stays, and so does the folder holding it.
echo "mine" >"$folder/notes.txt"
# The uninstaller copies itself elsewhere and runs from there, so that it can delete itself; the
# first process ends at once. Done when its own file is gone.
"$wine" "$folder/uninstall.exe" /S >/dev/null 2>&1 || fail "the uninstaller ended with status $?"
for _ in $(seq 600); do
    [ -e "$folder/uninstall.exe" ] || break
    sleep 0.1
done
[ ! -e "$folder/uninstall.exe" ] || fail "the uninstaller did not finish within a minute"
left=$(cd "$folder" && find . -type f | sort | tr '\n' ' ')
[ "$left" = "./notes.txt " ] || fail "the uninstaller left '$left' (only the user's notes.txt should stay)"
[ ! -e "$shortcut" ] || fail "the Start menu entry is still there"
remaining=$(registry "$classes")
for key in Parlowen.Media 'Applications\parlowen.exe' '.wav' '.mkv'; do
    ! grep -qF "[$classes\\$key" <<<"$remaining" || fail "the uninstaller left $key"
done
! grep -qF '"Parlowen.Media"' <<<"$remaining" || fail "an extension still names Parlowen.Media"
mp3=$(registry "$classes\\.mp3")
grep -qxF '@="Other.Mp3"' <<<"$mp3" && grep -qxF '"Other.Mp3"=""' <<<"$mp3" ||
    fail "the other program's .mp3 entries went with the uninstall:"$'\n'"$mp3"
[ -z "$(registry "$uninstall_key")" ] || fail "the entry in the list of installed apps is still there"

"$wine" reg delete "$classes\\.mp3" /f >/dev/null 2>&1 || true
rm -rf "$folder"
echo "zip: $(stat -c %s "$zip_file") bytes, installer: $(stat -c %s "$setup") bytes (stand-in programs)"
[ "$failures" -eq 0 ]
