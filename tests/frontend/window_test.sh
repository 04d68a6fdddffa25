#!/bin/bash
# The window front end for real, under Xvfb: no display, the first start answered with keys,
# sound through SDL's disk driver, a fatal message held until a key, the close button, and a
# missing sound device, full screen without a window manager, a hang-up or SIGTERM, and the
# pupil picker of a class list before the program.
# Usage: window_test.sh KALIBAGI X11_CLOSE_WINDOW X11_PROBE
set -u
kalibagi="$1"
closer="$2"
probe="$3"
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

# Every wait is for a state (a window, a file, a line of output, the program's end, a picture
# that stays); this is only the outer limit of one, in seconds, which a starved machine meets.
limit="${KALIBAGI_TEST_LIMIT:-300}"

work="$(mktemp -d /tmp/kb-window-XXXXXX)"
# The user's settings and data of these runs only (no class list unless a step writes one).
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  for f in "$work"/*/stderr; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done
  exit 1
}

# Waits for the command in $1 to succeed, at most the outer limit.
wait_for() {
  local until=$(( SECONDS + limit ))
  while ! eval "$1"; do
    [ "$SECONDS" -ge "$until" ] && return 1
    sleep 0.1
  done
}

app_args=()  # options for the next start_app
# Starts kalibagi in directory $1 (with extra environment in the rest), in the background.
start_app() {
  local dir="$1"
  shift
  mkdir -p "$dir"
  ( cd "$dir" && exec env "$@" "$kalibagi" "${app_args[@]}" >stdout 2>stderr ) &
  app_pid=$!
}

# Waits for the app to end; its status in $app_status.
wait_app_end() {
  wait_for "! kill -0 $app_pid 2>/dev/null" || fail "kalibagi did not end within $limit s"
  wait "$app_pid"
  app_status=$?
  app_pid=""
}

window_of_app() {
  local id=""
  local until=$(( SECONDS + limit ))
  while [ "$SECONDS" -lt "$until" ]; do
    id="$(xdotool search --pid "$app_pid" --name '^Kalibagi$' 2>/dev/null | head -1)"
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# 1. No display: a message and status 1.
mkdir -p "$work/nodisplay"
( cd "$work/nodisplay" && env -u DISPLAY -u WAYLAND_DISPLAY "$kalibagi" >stdout 2>stderr )
status=$?
[ "$status" -eq 1 ] || fail "without a display the status is $status, not 1"
grep -q "^kalibagi: tidak ada layar" "$work/nodisplay/stderr" || fail "without a display nothing is said"

# A private X server.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
wait_for "[ -s '$work/display' ]" || fail "Xvfb did not start"
export DISPLAY=":$(head -1 "$work/display")"

# 2. First start: the set-up dialogs answered with keys, CONFIG.INI written, then the fatal
# message for the missing font stays until a key is pressed.
start_app "$work/first" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/first/sound.raw"
win="$(window_of_app)" || fail "no window appeared"
geometry="$(xdotool getwindowgeometry "$win" | grep Geometry)"
[[ "$geometry" == *"960x720"* ]] || fail "the window is not 960x720: $geometry"
sleep 1
xdotool key --window "$win" 2
# Each question writes itself out before it takes a key, so the answers are typed again until
# the set-up has written CONFIG.INI.
until=$(( SECONDS + limit ))
while [ "$SECONDS" -lt "$until" ]; do
  [ -f "$work/first/CONFIG.INI" ] && break
  xdotool key --window "$win" Return 3 Return
  sleep 1
done
[ -f "$work/first/CONFIG.INI" ] || fail "the set-up never wrote CONFIG.INI"
[ "$(stat -c %s "$work/first/CONFIG.INI")" -eq 45 ] || fail "CONFIG.INI is not 45 bytes"
wait_for "grep -q 'BAHAMS.FNT' '$work/first/stdout'" || fail "no message about the font"
sleep 1
kill -0 "$app_pid" 2>/dev/null || fail "the window did not stay to show the message"
xdotool key --window "$win" space
wait_app_end
[ "$app_status" -eq 1 ] || fail "after the fatal message the status is $app_status, not 1"
# The dialogs beep: the sound file holds more than silence.
[ -s "$work/first/sound.raw" ] || fail "no sound reached the audio device"
od -An -v -tx1 "$work/first/sound.raw" | tr -s ' \n' '\n\n' | grep -qv '^00$\|^$' ||
  fail "the sound is all silence"
if grep -q "berjalan tanpa suara" "$work/first/stderr"; then fail "the disk audio device was not used"; fi

# 3. The message held, then the close button: the status stays the program's.
mkdir -p "$work/held"
cp "$work/first/CONFIG.INI" "$work/held/"
start_app "$work/held" SDL_AUDIODRIVER=dummy
win="$(window_of_app)" || fail "no window appeared (second start)"
wait_for "grep -q 'BAHAMS.FNT' '$work/held/stdout'" || fail "no message on the second start"
"$closer" "$win" || fail "could not ask the window to close"
wait_app_end
[ "$app_status" -eq 1 ] || fail "closing the held message gave status $app_status, not 1"

# 4. No sound device: one warning, and closing the window mid-dialog ends with 0.
start_app "$work/silent" SDL_AUDIODRIVER=no-such-driver
win="$(window_of_app)" || fail "no window appeared (silent start)"
sleep 2
"$closer" "$win" || fail "could not ask the window to close"
wait_app_end
[ "$app_status" -eq 0 ] || fail "closing the window gave status $app_status, not 0"
[ ! -e "$work/silent/CONFIG.INI" ] || fail "an unanswered set-up wrote CONFIG.INI"
[ "$(grep -c . "$work/silent/stderr")" -eq 1 ] || fail "not exactly one line on stderr"
grep -q "^kalibagi: tidak ada perangkat suara (.*); berjalan tanpa suara$" "$work/silent/stderr" || fail "no warning about the missing sound"

# 5. Full screen with no window manager (this X server runs none, as kiosk set-ups do): the
# window covers the whole screen with the picture, Alt+Enter brings the 960 x 720 window back
# with the whole picture in it, and full screen again. The set-up screen is blue to its corners.
geometry_of() { "$probe" geometry "$1"; }
blue_at() { [ "$("$probe" pixel "$1" "$2")" = 0000aa ]; }
app_args=(--fullscreen)
start_app "$work/full" SDL_AUDIODRIVER=dummy
app_args=()
win="$(window_of_app)" || fail "no window appeared (full screen)"
wait_for "[ \"\$(geometry_of $win)\" = '0 0 1024 768' ]" ||
  fail "--fullscreen: the window is $(geometry_of "$win"), not the whole 1024 x 768 screen"
wait_for "blue_at 1 1 && blue_at 1022 766" || fail "--fullscreen: the picture does not fill the screen"
xdotool key --window "$win" alt+Return
wait_for "geometry_of $win | grep -q ' 960 720$'" ||
  fail "Alt+Enter: the window is $(geometry_of "$win"), not 960 x 720"
read -r wx wy _ <<<"$(geometry_of "$win")"
wait_for "blue_at $((wx + 1)) $((wy + 1)) && blue_at $((wx + 958)) $((wy + 718))" ||
  fail "Alt+Enter: the window does not show the whole picture"
xdotool key --window "$win" alt+Return
wait_for "[ \"\$(geometry_of $win)\" = '0 0 1024 768' ]" ||
  fail "a second Alt+Enter: the window is $(geometry_of "$win"), not full screen"
wait_for "blue_at 1022 766" || fail "a second Alt+Enter: the picture does not fill the screen"
"$closer" "$win" || fail "could not ask the window to close"
wait_app_end
[ "$app_status" -eq 0 ] || fail "closing the full-screen window gave status $app_status, not 0"

# 6. A hang-up (the terminal closed, a logout) ends the window in order as SIGTERM does:
# status 0, no message, nothing written.
for sig in HUP TERM; do
  start_app "$work/sig$sig" SDL_AUDIODRIVER=dummy
  win="$(window_of_app)" || fail "no window appeared (SIG$sig)"
  kill -s "$sig" "$app_pid"
  wait_app_end 10
  [ "$app_status" -eq 0 ] || fail "SIG$sig gave status $app_status, not 0"
  [ ! -s "$work/sig$sig/stderr" ] || fail "SIG$sig: something was said on stderr"
  [ "$(ls -A "$work/sig$sig" | grep -cv '^stdout$\|^stderr$')" -eq 0 ] ||
    fail "SIG$sig left files: $(ls -A "$work/sig$sig")"
done

# 7. A class list: the pupil picker first (the set-up's blue, the program not started yet), a
# number and Enter, then the program as without it (here its message about the missing font).
mkdir -p "$XDG_CONFIG_HOME/kalibagi"
printf '\xef\xbb\xbfAni\r\nBudi Santoso\r\n\xc5\x9eafak\n' >"$XDG_CONFIG_HOME/kalibagi/murid.txt"
mkdir -p "$work/picker"
cp "$work/first/CONFIG.INI" "$work/picker/"
start_app "$work/picker" SDL_AUDIODRIVER=dummy
win="$(window_of_app)" || fail "no window appeared (class list)"
read -r wx wy _ <<<"$(geometry_of "$win")"
wait_for "blue_at $((wx + 2)) $((wy + 2))" 20 || fail "the picker's blue screen did not show"
sleep 1
grep -q 'BAHAMS.FNT' "$work/picker/stdout" && fail "the program started before a pupil was chosen"
kill -0 "$app_pid" 2>/dev/null || fail "the window did not wait at the picker"
xdotool key --window "$win" 2 Return
wait_for "grep -q 'BAHAMS.FNT' '$work/picker/stdout'" 20 || fail "no program after the picker"
xdotool key --window "$win" space
wait_app_end 10
[ "$app_status" -eq 1 ] || fail "after the picker and the message the status is $app_status, not 1"
[ ! -s "$work/picker/stderr" ] || fail "the picker's run said something on stderr"
[ ! -e "$XDG_DATA_HOME/kalibagi" ] || fail "a record was made of a run without a level"

echo "PASS"
