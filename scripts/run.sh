#!/usr/bin/env bash
# Builds launcher.exe and runs it: on Windows (Git Bash, MSYS) directly; elsewhere under Wine, in a prefix of
# its own with the sample list installed when the prefix has no list yet. Without a display it runs under Xvfb,
# saves a screenshot to build/launcher-screenshot.png and closes the launcher with a right click on its label.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

case "$(uname -s)" in
MINGW* | MSYS* | CYGWIN*)
    cmake --preset cross && cmake --build --preset cross
    list="/c/Program Files/Norvenlab/hotlist1.txt"
    [ -f "$list" ] || { mkdir -p "$(dirname "$list")" && cp samples/hotlist1.txt "$list"; }
    exec build/cross/launcher.exe
    ;;
esac

bash scripts/install-deps.sh
cmake --preset cross >/dev/null && cmake --build --preset cross

export WINEARCH=win32 WINEDEBUG=${WINEDEBUG:--all}
export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-launcher}
headless=0
if [ -z "${DISPLAY:-}" ]; then
    headless=1
    exec 3>"$root/build/xvfb-display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset >/dev/null 2>&1 &
    xvfb=$!
    trap 'kill $xvfb 2>/dev/null || true' EXIT
    for _ in $(seq 50); do [ -s "$root/build/xvfb-display" ] && break; sleep 0.1; done
    export DISPLAY=:$(head -n 1 "$root/build/xvfb-display")
fi

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Making the Wine prefix $WINEPREFIX (once)..."
    wineboot -i >/dev/null 2>&1
fi
if [ "$headless" = 1 ]; then
    # Without a window manager Wine draws the frame and title bar itself.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
fi
list="$WINEPREFIX/drive_c/Program Files/Norvenlab/hotlist1.txt"
if [ ! -f "$list" ]; then
    mkdir -p "$(dirname "$list")"
    cp samples/hotlist1.txt "$list"
    echo "Installed the sample list as C:\\Program Files\\Norvenlab\\hotlist1.txt"
fi

if [ "$headless" = 0 ]; then
    exec wine build/cross/launcher.exe
fi

wine build/cross/launcher.exe &
launcher=$!
id=""
for _ in $(seq 100); do
    id=$(xdotool search --name '^              1$' 2>/dev/null | head -n 1) && [ -n "$id" ] && break
    sleep 0.1
done
[ -n "$id" ] || { echo "the launcher window did not appear" >&2; exit 1; }
sleep 1
import -window root -crop 400x800+0+0 "PNG24:$root/build/launcher-screenshot.png"
echo "Screenshot: build/launcher-screenshot.png"
eval "$(xdotool getwindowgeometry --shell "$id")"
# Below the title bar that Wine draws comes the label: a right click there closes the launcher.
xdotool mousemove $((X + 40)) $((Y + 38)) click 3
status=0
wait $launcher || status=$?
echo "The launcher ended with status $status"
