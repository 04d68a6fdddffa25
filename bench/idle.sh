#!/bin/bash
# What the window costs at rest, under Xvfb, beside tuxmath (Debian's tuxmath, idle at its main
# menu) measured the same way in the same run: CPU per thread over a stretch of idle seconds,
# peak RSS, threads, and the times from start to the first window and to the first non-black
# pixel on a black screen. Kalibagi idles at the difficulty menu, at a question and in the
# text-mode set-up. Prints the figures and Kalibagi's ratios to tuxmath's.
#
# Usage: bench/idle.sh [BUILD_DIR] [-s SECONDS] [-b OLD_KALIBAGI]   (default build, 10 s)
#   -b measures another kalibagi binary (e.g. one built from main) the same way, for comparison.
set -u
here="$(cd "$(dirname "$0")" && pwd)"
build="build"
seconds=10
baseline=""
while [ $# -gt 0 ]; do
  case "$1" in
    -s) seconds="$2"; shift 2 ;;
    -b) baseline="$2"; shift 2 ;;
    *) build="$1"; shift ;;
  esac
done
build="$(cd "$build" && pwd)"
kalibagi="$build/run/kalibagi"
headless="$build/run/kalibagi-headless"
probe="$build/bench/window/first_picture"
for f in "$kalibagi" "$headless" "$probe"; do
  [ -x "$f" ] || { echo "idle.sh: $f is not built" >&2; exit 2; }
done
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "idle.sh: $tool is not installed" >&2; exit 2; }
done
tuxmath="$(command -v tuxmath || ls /usr/games/tuxmath 2>/dev/null)"

work="$(mktemp -d /tmp/kb-idle-XXXXXX)"
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A black screen (-br), so that the first non-black pixel is the program's.
Xvfb -displayfd 3 -br -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "idle.sh: Xvfb did not start" >&2; exit 2; }
export DISPLAY=":$(head -1 "$work/display")"

# The program's data files, and a CONFIG.INI from answering the set-up dialogs headless.
mkdir -p "$work/data" "$work/setup" "$work/home"
for f in "$build"/run/*; do
  [ -f "$f" ] && [ ! -x "$f" ] && cp "$f" "$work/data/" && cp "$f" "$work/setup/"
done
echo "2 Enter 3 Enter" >"$work/keys"
"$headless" --dir "$work/data" --keys "$work/keys" --max-frames 2200 >/dev/null 2>&1
[ -s "$work/data/CONFIG.INI" ] || { echo "idle.sh: the set-up did not write CONFIG.INI" >&2; exit 2; }

# Per-thread CPU time (ns) of process $1 as "tid comm ns" lines.
thread_times() {
  local t
  for t in /proc/"$1"/task/*; do
    [ -r "$t/schedstat" ] || continue
    echo "${t##*/} $(tr ' ' '_' <"$t/comm") $(cut -d' ' -f1 "$t/schedstat")"
  done
}

# Sleeps $seconds and prints "cpu PERCENT threads N" plus the busiest threads for process $1.
idle_cpu() {
  local pid="$1" before after
  before="$(thread_times "$pid")"
  local t0; t0=$(date +%s%N)
  sleep "$seconds"
  after="$(thread_times "$pid")"
  local t1; t1=$(date +%s%N)
  awk -v wall=$((t1 - t0)) -v label="$2" '
    NR == FNR { start[$1] = $3; next }
    { d = $3 - (($1 in start) ? start[$1] : 0); total += d; n++; per[$2] += d }
    END {
      printf "%-28s cpu %6.2f %% of a core  threads %d\n", label, 100 * total / wall, n
      for (c in per) if (per[c] > 0) printf "    %-20s %6.2f %%\n", c, 100 * per[c] / wall
    }' <(echo "$before") <(echo "$after")
}

# The CPU figure of idle_cpu's first line.
cpu_of() { echo "$1" | awk 'NR == 1 { for (i = 1; i < NF; ++i) if ($i == "cpu") print $(i + 1) }'; }

peak_rss_mb() { awk '/VmHWM/ { printf "%.1f", $2 / 1024 }' /proc/"$1"/status; }

window_of() {
  local id=""
  for _ in $(seq 1 100); do
    id="$(xdotool search --pid "$1" --onlyvisible --name "$2" 2>/dev/null | head -1)"
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# Starts a program through the probe in directory $1: sets app_pid, window_ms, picture_ms.
start() {
  local dir="$1"
  shift
  local line
  line="$(cd "$dir" && env HOME="$work/home" FIRST_PICTURE_LOG="$work/app.log" "$probe" 20 "$@" 2>"$work/probe.err")"
  app_pid="$(echo "$line" | awk '{ print $2 }')"
  window_ms="$(echo "$line" | awk '{ print $4 }')"
  picture_ms="$(echo "$line" | awk '{ print $6 }')"
  [ -n "$app_pid" ] || { echo "idle.sh: could not start $*: $(cat "$work/probe.err")" >&2; exit 2; }
}

stop() {
  kill "$app_pid" 2>/dev/null
  for _ in $(seq 1 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$app_pid" 2>/dev/null
  app_pid=""
}

results="$work/results"
: >"$results"
record() { echo "$1 $2" >>"$results"; }
value() { awk -v k="$1" '$1 == k { print $2 }' "$results"; }

# Kalibagi: the menu, then a question, in one run; the set-up in another.
measure_kalibagi() {
  local name="$1" binary="$2"
  rm -f "$work/data"/*.raw
  start "$work/data" "$binary"
  record "$name.window_ms" "$window_ms"
  record "$name.picture_ms" "$picture_ms"
  local win; win="$(window_of "$app_pid" '^Kalibagi$')" || { echo "idle.sh: no Kalibagi window" >&2; exit 2; }
  sleep 4
  xdotool key --window "$win" space  # the opening ends: the difficulty menu
  sleep 4
  out="$(idle_cpu "$app_pid" "$name at the menu")"; echo "$out"
  record "$name.menu_cpu" "$(cpu_of "$out")"
  for _ in 1 2 3 4; do  # level 1, A x B = ?, horizontal, 10 questions
    xdotool key --window "$win" 1
    sleep 4
  done
  out="$(idle_cpu "$app_pid" "$name at a question")"; echo "$out"
  record "$name.question_cpu" "$(cpu_of "$out")"
  record "$name.rss_mb" "$(peak_rss_mb "$app_pid")"
  record "$name.threads" "$(ls /proc/"$app_pid"/task | wc -l)"
  stop
  rm -f "$work/setup/CONFIG.INI"
  start "$work/setup" "$binary"
  sleep 16  # the dialog has typed itself out and waits for an answer
  out="$(idle_cpu "$app_pid" "$name at the set-up")"; echo "$out"
  record "$name.setup_cpu" "$(cpu_of "$out")"
  stop
  echo "$name: peak RSS $(value "$name.rss_mb") MB, threads $(value "$name.threads"), window after $(value "$name.window_ms") ms, first picture after $(value "$name.picture_ms") ms"
}

echo "== idle for $seconds s under Xvfb ($DISPLAY), $(date -u +%FT%TZ)"
if [ -n "$tuxmath" ]; then
  start "$work/home" "$tuxmath" --windowed
  record tux.window_ms "$window_ms"
  record tux.picture_ms "$picture_ms"
  sleep 8  # past the splash to the main menu
  out="$(idle_cpu "$app_pid" "tuxmath at its menu")"; echo "$out"
  record tux.menu_cpu "$(cpu_of "$out")"
  record tux.rss_mb "$(peak_rss_mb "$app_pid")"
  record tux.threads "$(ls /proc/"$app_pid"/task | wc -l)"
  stop
  echo "tuxmath: peak RSS $(value tux.rss_mb) MB, threads $(value tux.threads), window after $(value tux.window_ms) ms, first picture after $(value tux.picture_ms) ms"
else
  echo "(tuxmath is not installed: no ratios)"
fi
measure_kalibagi kalibagi "$(cd "$(dirname "$kalibagi")" && pwd)/kalibagi"
[ -n "$baseline" ] && measure_kalibagi baseline "$(cd "$(dirname "$baseline")" && pwd)/$(basename "$baseline")"

if [ -n "$tuxmath" ]; then
  echo "== ratios to tuxmath (goal)"
  for name in kalibagi ${baseline:+baseline}; do
    awk -v n="$name" '
      { v[$1] = $2 }
      END {
        printf "%s: menu CPU %.2f, question CPU %.2f, set-up CPU %.2f (goal <= 0.5); peak RSS %.2f (goal <= 0.25); first picture %.2f (goal <= 0.2)\n", n,
          v[n ".menu_cpu"] / v["tux.menu_cpu"], v[n ".question_cpu"] / v["tux.menu_cpu"],
          v[n ".setup_cpu"] / v["tux.menu_cpu"], v[n ".rss_mb"] / v["tux.rss_mb"],
          v[n ".picture_ms"] / v["tux.picture_ms"]
      }' "$results"
  done
fi
