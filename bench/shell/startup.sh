#!/usr/bin/env bash
# Start-up benchmark of the desktop shell. Runs the shell's test build (the release shell plus its
# test hook, which reports when the main window is first drawn) from a temporary install layout
# whose service is a stand-in, on a port of its own, nine times, and prints:
#   shell_start_to_window     process start (just before exec) to the main window's first draw,
#                             the fastest of the starts
#   shell_start_to_window_median   the same, the median start
#   shell_cpu_to_window       CPU time the shell process had used when its first draw was seen (median)
#   shell_start_to_ui_loaded  process start to the embedded UI's load finished (median)
#   bare_window_start_to_loaded   the same for a bare WebKitGTK window showing the same files
#                             (bench/shell/bare_window.cc), started alternately with the shell (median)
#   shell_loaded_vs_bare_window   the two medians' ratio: what the shell adds before its page is loaded
#   shell_rss                 the shell process's own resident memory once the UI has loaded
#                             (VmRSS, shared libraries included; the web processes are apart; median)
# The budget is held by the fastest start: on a shared, busy machine the other processes only ever
# add waiting to a start, so the median follows the machine's load (one build's starts ranged from
# 0.5 s to 1.7 s within a single run) while the fastest start stays near what the shell itself costs.
# Needs build/ (scripts/build); runs itself under xvfb-run when there is no display.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${TIDORA_BUILD:-$root/build}"
shell_bin="$build/shell/tidora_test_shell"
fake="$build/shell/shell_fake_listener"
bare="$build/bench-helpers/bench_bare_window"
dist="${TIDORA_UI_DIST:-$root/ui/dist}"
runs="${TIDORA_BENCH_RUNS:-9}"

if [ ! -x "$shell_bin" ] || [ ! -x "$fake" ] || [ ! -x "$bare" ]; then
  echo "bench/shell/startup.sh: build the shell first (scripts/build)" >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi

work="$(mktemp -d)"
# The web processes may still be writing their caches for a moment after the shell has gone.
trap 'rm -rf "$work" 2>/dev/null || { sleep 1; rm -rf "$work" 2>/dev/null; } || true' EXIT
mkdir -p "$work/bin" "$work/lib/tidora/resources/tidora-api/server"
cp "$shell_bin" "$work/bin/tidora_test_shell"
cp "$fake" "$work/bin/tidora-node"
: >"$work/lib/tidora/resources/tidora-api/server/index.mjs"

fastest() { sort -n | head -n 1; }
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One start of the bare window: process start to its page's load finished, in ms.
bare_start() {
  local out="$work/bare.out" fifo="$work/bare.in" started pid loaded
  rm -f "$fifo"
  mkfifo "$fifo"
  : >"$out"
  started="$(date +%s%3N)"
  XDG_DATA_HOME="$work/bare-data" XDG_CACHE_HOME="$work/bare-cache" DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent \
    GDK_BACKEND=x11 "$bare" "$dist" <"$fifo" >"$out" 2>/dev/null &
  pid=$!
  exec 4>"$fifo"
  for _ in $(seq 1 300); do
    grep -q '^loaded ' "$out" && break
    sleep 0.02
  done
  loaded="$(awk '/^loaded /{ print $2; exit }' "$out")"
  exec 4>&-
  wait "$pid" || true
  if [ -z "$loaded" ]; then
    echo "bench/shell/startup.sh: the bare window did not load its page" >&2
    exit 1
  fi
  echo "$((loaded - started))"
}

tick="$(getconf CLK_TCK)"
shown_all=() cpu_all=() loaded_all=() rss_all=() bare_all=()
for run in $(seq 1 "$runs"); do
  bare_all+=("$(bare_start)")
  out="$work/out.$run"
  fifo="$work/in.$run"
  mkfifo "$fifo"
  : >"$out"
  start="$(date +%s%3N)"
  XDG_DATA_HOME="$work/data.$run" XDG_CACHE_HOME="$work/cache.$run" TIDORA_TEST_API_PORT=18399 \
    DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent GDK_BACKEND=x11 \
    "$work/bin/tidora_test_shell" <"$fifo" >"$out" 2>/dev/null &
  pid=$!
  exec 3>"$fifo"
  cpu_ticks=""
  for _ in $(seq 1 300); do
    if [ -z "$cpu_ticks" ] && grep -q '^shown ' "$out"; then
      cpu_ticks="$(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null || true)"
    fi
    grep -q '^loaded-at ' "$out" && grep -q '^shown ' "$out" && break
    sleep 0.02
  done
  loaded_at="$(awk '/^loaded-at /{ print $2; exit }' "$out")"
  shown_real="$(awk '/^shown /{ print $3; exit }' "$out")"
  if [ -z "$shown_real" ] || [ -z "$loaded_at" ]; then
    echo "bench/shell/startup.sh: the shell did not show its window (run $run)" >&2
    kill "$pid" 2>/dev/null || true
    exit 1
  fi
  sleep 0.5  # let the page settle before reading memory
  rss_kb="$(awk '/^VmRSS:/{ print $2 }' "/proc/$pid/status")"
  echo "1 close main" >&3
  exec 3>&-
  wait "$pid" || true
  shown_all+=("$((shown_real - start))")
  cpu_all+=("$((${cpu_ticks:-0} * 1000 / tick))")
  loaded_all+=("$((loaded_at - start))")
  rss_all+=("$((rss_kb / 1024))")
done

echo "shell_start_to_window $(printf '%s\n' "${shown_all[@]}" | fastest) ms"
echo "shell_start_to_window_median $(printf '%s\n' "${shown_all[@]}" | median) ms"
echo "shell_cpu_to_window $(printf '%s\n' "${cpu_all[@]}" | median) ms"
shell_loaded="$(printf '%s\n' "${loaded_all[@]}" | median)"
bare_loaded="$(printf '%s\n' "${bare_all[@]}" | median)"
echo "shell_start_to_ui_loaded $shell_loaded ms"
echo "bare_window_start_to_loaded $bare_loaded ms"
echo "shell_loaded_vs_bare_window $(awk -v s="$shell_loaded" -v b="$bare_loaded" 'BEGIN { printf "%.2f", s / b }') ratio"
echo "shell_rss $(printf '%s\n' "${rss_all[@]}" | median) MB"
