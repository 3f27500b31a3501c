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
# Polls until the command succeeds (20 s at most); `what` names what it waits for.
wait_until() {
  local what=$1
  shift
  for _ in $(seq 200); do
    "$@" && return 0
    sleep 0.1
  done
  fail "never saw $what"
  return 1
}
status_line() { screen | grep -E '^(playing|paused|stopped|finished) ' | tail -1; }
track_time() { status_line | sed -E 's/.*track [0-9]+\/[0-9]+  ([0-9]+:[0-9]{2}) \/.*/\1/'; }
seconds() { local t=$1; echo $((10#${t%%:*} * 60 + 10#${t##*:})); }
time_shown() { [[ $(track_time) =~ ^[0-9]+:[0-9]{2}$ ]]; }
time_reached() { time_shown && (($(seconds "$(track_time)") >= $1)); }
# Waits until the track time has gone on by the given seconds; the status
# line is redrawn several times a second meanwhile.
play_on() {
  wait_until "the track time" time_shown || return 1
  local until=$(($(seconds "$(track_time)") + $1))
  wait_until "the track time reach $until s" time_reached "$until"
}

# The screen as the player wrote it: a line the terminal wrapped, or
# rewrapped when it narrowed, shows as the one line it is.
written_lines() { tmux -L "$socket" capture-pane -pJ -t player | sed 's/ *$//'; }
status_lines() { written_lines | grep -E '^(playing|paused|stopped|finished) '; }
key_hint_lines() { written_lines | awk '/^keys:/ { on = 1 } /^(playing|paused|stopped|finished) / { on = 0 } on'; }
longest() { awk '{ if (length > n) n = length } END { print n + 0 }'; }
one_status_line_within() {
  [[ $(status_lines | grep -c .) == 1 ]] && (($(status_lines | longest) <= $1))
}
# After several redraws exactly one status line is on the screen, and it fits.
check_one_status_line() {
  local width=$1 what=$2
  if one_status_line_within "$width"; then
    echo "ok: one status line within $width columns $what"
  else
    fail "$(status_lines | grep -c .) status lines, the longest $(status_lines | longest) columns, $what in $width columns"
  fi
}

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
# The same with job control, as in an interactive shell: Ctrl-Z stops the
# player and the shell goes on. While it is stopped the shell reports the
# terminal settings and the stopped job, puts its own settings back as an
# interactive shell does, and brings the player back with `fg` on Enter.
cat >"$work/stop.sh" <<PANE
set -m
before=\$(stty -g)
'$tunavox' play --image '$work/disc.cue' --output null
status=\$?
stops=0
while [[ -n \$(jobs -s) ]]; do
  stops=\$((stops + 1))
  [[ \$(stty -g) == "\$before" ]] && echo "STOP \$stops: TERMINAL-RESTORED" || echo "STOP \$stops: TERMINAL-CHANGED"
  jobs -s | sed "s/^/STOP \$stops: /"
  stty "\$before"
  read -r
  fg
  status=\$?
done
[[ \$(stty -g) == "\$before" ]] && echo TERMINAL-RESTORED || echo TERMINAL-CHANGED
echo EXIT=\$status
sleep 600
PANE
# Each player gets a tmux server of its own: a server just told to end may
# still be going away when the next one is asked for.
# Usage: start_player [COLUMNS [ROWS [PANE-SCRIPT]]]
start_player() {
  [[ -n $socket ]] && tmux -L "$socket" kill-server 2>/dev/null
  starts=$((starts + 1))
  socket=tunavox-test-$$-$starts
  tmux -L "$socket" -f /dev/null new-session -d -s player -x "${1:-160}" -y "${2:-12}" "bash '$work/${3:-pane.sh}'"
  wait_for '^playing +track 1/3' || exit 1
}
keys() { tmux -L "$socket" send-keys -t player "$@"; }
# The pane's cursor as tmux reports it: shown or hidden. A query that fails
# or answers anything else reports that instead, so it passes for neither.
cursor_state() {
  local flag
  if ! flag=$(tmux -L "$socket" display -p -t player '#{cursor_flag}' 2>&1); then
    echo "unknown (the query failed: ${flag:-no message})"
    return
  fi
  case $flag in
  1) echo shown ;;
  0) echo hidden ;;
  *) echo "unknown (the query answered '$flag')" ;;
  esac
}
# Usage: check_cursor shown|hidden WHEN
check_cursor() {
  local want=$1 when=$2 state
  state=$(cursor_state)
  if [[ $state == "$want" ]]; then
    echo "ok: the cursor is $want $when"
  else
    fail "the cursor should be $want $when; it is $state"
  fi
}

start_player
wait_for 'track 1/3  0:0[2-9] / 0:40' && echo "ok: the status line advances"
check_cursor hidden "while playing"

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
keys n
wait_for 'track 2/3 .*\(no next track\)' && echo "ok: n on the last track says there is none"
keys Left
wait_for 'track 1/3  0:3[0-9] / 0:40' && echo "ok: left early in track 2 goes back into track 1"
keys p
wait_for 'track 1/3  0:0[0-3] / 0:40' && echo "ok: p late in track 1 starts it again"
keys p
wait_for 'track 1/3 .*\(no previous track\)' && echo "ok: p early in the first track says there is none"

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
check_cursor shown "after q"

start_player
keys C-c
wait_for 'EXIT=0' && echo "ok: Ctrl-C quits with status 0"
wait_for 'TERMINAL-RESTORED' && echo "ok: the terminal is restored after Ctrl-C"
check_cursor shown "after Ctrl-C"

# The status line and the key hint fit the terminal: no line wraps, and
# redraws leave no trail of old lines.
for width in 80 40; do
  start_player "$width" 16
  play_on 2
  check_one_status_line "$width" "after two seconds of redraws"
  if (($(key_hint_lines | longest) <= width)) && key_hint_lines | tail -1 | grep -q 'q quit$'; then
    echo "ok: the key hint fits $width columns in $(key_hint_lines | grep -c .) lines"
  else
    fail "the key hint does not fit $width columns: $(key_hint_lines | longest) columns"
  fi
  keys q
  wait_for 'EXIT=0'
done

# Resized while it plays, the line is redrawn at once to the new width and
# no part of the old one is left.
start_player 80 16
for width in 40 60 20 80; do
  tmux -L "$socket" resize-window -t player -x "$width"
  wait_until "one status line within $width columns" one_status_line_within "$width"
  if ((width >= 40)); then
    play_on 2
  else  # too narrow for the time: a pause and a resume redraw the line
    keys Space
    wait_until "the player paused in $width columns" eval '[[ $(status_line) == paused* ]]'
    keys Space
    wait_until "the player playing in $width columns" eval '[[ $(status_line) == playing* ]]'
  fi
  check_one_status_line "$width" "after resizing to it"
done
keys q
wait_for 'EXIT=0'

# Ctrl-Z pauses the player and gives the terminal back while it is stopped;
# after `fg` keys work at once, and it plays on only if it was playing.
status_after() { screen | sed -n "/$1/,\$p" | grep -E '^(playing|paused|stopped|finished) ' | tail -1; }
start_player 80 30 stop.sh
keys C-z
if wait_for 'STOP 1: TERMINAL-'; then
  screen | grep -q 'STOP 1: TERMINAL-RESTORED' && echo "ok: Ctrl-Z gives the terminal its settings back" ||
    fail "the terminal kept the player's settings while it was stopped"
fi
wait_for 'STOP 1: .*Stopped' && echo "ok: the shell has the player stopped"
[[ $(status_line) == paused* ]] && echo "ok: the player paused before it stopped" || fail "the player did not pause at Ctrl-Z"
check_cursor shown "while the player is stopped at Ctrl-Z"
stopped_at=$(seconds "$(track_time)")
keys Enter
wait_until "the player playing on after fg" eval '[[ $(status_after "STOP 1: ") == playing* ]]' &&
  wait_until "the time go on after fg" time_reached $((stopped_at + 2)) && echo "ok: after fg the player plays on"
keys Space
wait_until "space pause the player after fg" eval '[[ $(status_after "STOP 1: ") == paused* ]]' &&
  echo "ok: after fg space pauses without Enter"
keys C-z
wait_for 'STOP 2: TERMINAL-RESTORED' && echo "ok: a second Ctrl-Z gives the terminal back too"
keys Enter
if wait_until "the status line after the second fg" eval '[[ -n $(status_after "STOP 2: ") ]]'; then
  paused_at=$(track_time)
  still=yes
  for _ in $(seq 12); do
    sleep 0.1
    [[ $(status_after "STOP 2: ") == paused* && $(track_time) == "$paused_at" ]] || still=no
  done
  [[ $still == yes ]] && echo "ok: paused before Ctrl-Z, the player stays paused after fg" ||
    fail "the player did not stay paused after fg"
fi
check_cursor hidden "after fg"
keys n
wait_for 'track 2/3' && echo "ok: after fg n plays track 2"
keys q
wait_for 'EXIT=0' && echo "ok: q quits with status 0 after a stop"
wait_for '^TERMINAL-RESTORED$' && echo "ok: the terminal is restored at the end"

# A disc with CD-Text at 80 columns: a track that starts is named above the
# live line, and its title ends the line, cut to fit.
"$mkdisc" --title "Joyful Nights" "$work/titled.cue" "tune=1,20s,title=Song of Joy,performer=Felix and The Purrs" \
  "tune=3,20s,title=A title far too long to fit beside the status line at eighty columns" "mode1,2s" >/dev/null ||
  exit 1
sed "s|$work/disc.cue|$work/titled.cue|" "$work/pane.sh" >"$work/titled.sh"
start_player 80 12 titled.sh
wait_for '^Joyful Nights$' && echo "ok: the album is named at the start"
wait_for '^track 1: Song of Joy \(Felix and The Purrs\)$' && echo "ok: the first track is named as it starts"
wait_for '^playing +track 1/3.*  Song of Joy \(Felix' && echo "ok: the title ends the status line"
keys n
wait_for '^track 2: A title far too long' && echo "ok: the next track is named as it starts"
if wait_for '^playing +track 2/3.*  A title far.*…$'; then
  width=$(status_lines | tail -1 | sed 's/…/./g' | longest)  # the ellipsis takes one column, three bytes
  ((width <= 79)) && echo "ok: a long title is cut to fit 80 columns ($width)" ||
    fail "the status line takes $width columns of 80"
fi
keys q
wait_for 'EXIT=0' && echo "ok: q quits a disc with CD-Text with status 0"

# With --json on a terminal the keys work too: space pauses, q quits.
cat >"$work/json.sh" <<PANE
'$tunavox' play --image '$work/disc.cue' --output null --json
echo EXIT=\$?
sleep 600
PANE
tmux -L "$socket" kill-server 2>/dev/null
starts=$((starts + 1))
socket=tunavox-test-$$-$starts
tmux -L "$socket" -f /dev/null new-session -d -s player -x 400 -y 40 "bash '$work/json.sh'"
if wait_for '"event":"status"'; then
  keys Space
  wait_for '"event":"paused"' && echo "ok: with --json space pauses"
  keys q
  wait_for 'EXIT=0' && echo "ok: with --json q quits with status 0"
fi

if ((failures > 0)); then
  echo "$failures checks failed"
  exit 1
fi
echo "every check passed"
