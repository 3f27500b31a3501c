#!/usr/bin/env bash
# The terminal player as a person uses it: `tunavox play` runs inside a real
# terminal (a tmux pane); keys are typed with send-keys and the screen is
# read with capture-pane. Every wait polls the screen for an expected text
# a bounded number of times.
# Usage: terminal_player_test.sh TUNAVOX TUNAVOX-MKDISC
set -uo pipefail

tunavox=$1
mkdisc=$2
work=$(mktemp -d)
socket=
starts=0
failures=0
trap 'for s in $(seq "$starts"); do tmux -L "tunavox-test-$$-$s" kill-server 2>/dev/null; done; rm -rf "$work"' EXIT

"$mkdisc" "$work/disc.cue" "tune=1,40s" "tune=3,40s" "mode1,2s" >/dev/null || exit 1

screen() { tmux -L "$socket" capture-pane -p -t player; }
fail() {
  echo "FAIL: $*"
  screen | sed 's/^/  | /'
  failures=$((failures + 1))
}
# Polls the screen until the extended regular expression matches (20 s at most).
wait_for() {
  local pattern=$1
  for _ in $(seq 200); do
    screen | grep -Eq -- "$pattern" && return 0
    sleep 0.1
  done
  fail "never saw /$pattern/"
  return 1
}
status_line() { screen | grep -E '^(playing|paused|stopped|finished) ' | tail -1; }
track_time() { status_line | sed -E 's/.*track [0-9]+\/[0-9]+  ([0-9]+:[0-9]{2}) \/.*/\1/'; }
seconds() { local t=$1; echo $((10#${t%%:*} * 60 + 10#${t##*:})); }

# Starts the player in a fresh pane; the shell around it reports its exit
# status, whether the terminal settings came back, and stays open.
cat >"$work/pane.sh" <<PANE
before=\$(stty -g)
'$tunavox' play --image '$work/disc.cue' --output null
status=\$?
[[ \$(stty -g) == "\$before" ]] && echo TERMINAL-RESTORED || echo TERMINAL-CHANGED
echo EXIT=\$status
sleep 600
PANE
# Each player gets a tmux server of its own: a server just told to end may
# still be going away when the next one is asked for.
start_player() {
  [[ -n $socket ]] && tmux -L "$socket" kill-server 2>/dev/null
  starts=$((starts + 1))
  socket=tunavox-test-$$-$starts
  tmux -L "$socket" -f /dev/null new-session -d -s player -x 160 -y 12 "bash '$work/pane.sh'"
  wait_for '^playing +track 1/3' || exit 1
}
keys() { tmux -L "$socket" send-keys -t player "$@"; }
cursor_visible() { [[ $(tmux -L "$socket" display -p -t player '#{cursor_flag}') == 1 ]]; }

start_player
wait_for 'track 1/3  0:0[2-9] / 0:40' && echo "ok: the status line advances"
cursor_visible && fail "the cursor shows while playing"

keys Space
wait_for '^paused +track 1/3' && echo "ok: space pauses"
paused_at=$(track_time)
still=yes
for _ in $(seq 12); do
  sleep 0.1
  [[ $(track_time) == "$paused_at" ]] || still=no
done
[[ $still == yes ]] && echo "ok: the time stands still at $paused_at while paused" || fail "the time moved while paused"
keys Space
wait_for '^playing +track 1/3' && echo "ok: space resumes"

# A jump shows as a step of the track time unlike playing on. The player
# answers a command after the audio chunk it is playing, so a key takes
# effect a little after it is typed: the step is measured between the
# last time shown before it and the first after it.
jump() {
  local last now
  last=$(seconds "$(track_time)")
  keys "$1"
  for _ in $(seq 100); do
    sleep 0.1
    now=$(seconds "$(track_time)")
    ((now < last || now > last + 4)) && break
    last=$now
  done
  echo "$last $now"
}
read -r from to < <(jump Right)
((to - from >= 9 && to - from <= 14)) && echo "ok: right jumps from $from s to $to s" || fail "right went from $from s to $to s"
read -r from to < <(jump Left)
((from - to >= 5 && from - to <= 11)) && echo "ok: left jumps back from $from s to $to s" || fail "left went from $from s to $to s"

keys n
wait_for 'track 2/3' && echo "ok: n plays track 2"
keys p
wait_for 'track 1/3' && echo "ok: p plays track 1"

keys -- -
wait_for 'vol L 94% R 94%' && echo "ok: - lowers the volume"
keys [
wait_for 'vol L 94% R 82%' && echo "ok: [ moves the balance left"
keys ] +
wait_for 'vol L 100% R 100%' && echo "ok: ] and + bring it back"

keys s
wait_for '^stopped +track' && echo "ok: s stops"
keys q
wait_for 'EXIT=0' && echo "ok: q quits with status 0"
wait_for 'TERMINAL-RESTORED' && echo "ok: the terminal is restored after q"
cursor_visible && echo "ok: the cursor is back" || fail "the cursor stayed hidden after q"

start_player
keys C-c
wait_for 'EXIT=0' && echo "ok: Ctrl-C quits with status 0"
wait_for 'TERMINAL-RESTORED' && echo "ok: the terminal is restored after Ctrl-C"
cursor_visible && echo "ok: the cursor is back after Ctrl-C" || fail "the cursor stayed hidden after Ctrl-C"

if ((failures > 0)); then
  echo "$failures checks failed"
  exit 1
fi
echo "every check passed"
