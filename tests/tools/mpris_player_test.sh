#!/usr/bin/env bash
# `tunavox play` as the desktop's media controls meet it: on a private
# session bus, driven by playerctl and busctl, the clients Debian ships.
# dbus-monitor writes what the bus carries to a log, each message as one
# growing line; every wait follows that log (tail -f) until an expected
# signal arrives, and what the player answers is checked after it.
# Usage: mpris_player_test.sh TUNAVOX TUNAVOX-MKDISC
set -uo pipefail

# A session bus of the test's own, gone with it.
if [[ -z ${TUNAVOX_TEST_PRIVATE_BUS:-} ]]; then
  exec env TUNAVOX_TEST_PRIVATE_BUS=1 dbus-run-session -- bash "$0" "$@" 2> >(grep -Ev 'Failed to set fd limit|became a monitor' >&2)
fi

tunavox=$1
mkdisc=$2
work=$(mktemp -d)
log=$work/bus.log
players=()
trap 'kill "${players[@]}" "$monitor" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

name=org.mpris.MediaPlayer2.tunavox
object=/org/mpris/MediaPlayer2
root=org.mpris.MediaPlayer2
player=org.mpris.MediaPlayer2.Player

"$mkdisc" --title "Joyful Nights" "$work/disc.cue" "tune=1,60s,title=Song of Joy,performer=Felix and The Purrs" \
  "tune=3,60s" "mode1,2s" >/dev/null || exit 1
"$mkdisc" --title "Short" "$work/short.cue" "tune=2,1s" >/dev/null || exit 1

# Each message as one line that grows with its arguments, written at once.
one_line_each() {
  local line message=
  while IFS= read -r line; do
    if [[ $line == " "* ]]; then message+=" ;$(tr -s ' ' <<<"$line")"; else message=$line; fi
    printf '%s\n' "$message"
  done
}
dbus-monitor --session "type='signal',path='$object'" "type='signal',member='NameOwnerChanged'" \
  "type='signal',interface='org.tunavox.Test'" 2>/dev/null | one_line_each >"$log" &
monitor=$!

mark=0
# Later waits look only at what the bus carries from now on.
mark() { mark=$(wc -l <"$log"); }
# Follows the log from the mark until a line matches (25 s at most).
wait_for() {
  grep -Eqm1 -- "$1" < <(timeout 25 tail -n +$((mark + 1)) -f "$log") || fail "never saw /$1/ on the bus"
}
seen() { tail -n +$((mark + 1)) "$log" | grep -Eq -- "$1"; }
# Everything sent before it has reached the monitor once the fence has.
fence() {
  dbus-send --session --type=signal /org/tunavox/test org.tunavox.Test.Fence
  wait_for 'member=Fence'
}
owner_changed() { echo "member=NameOwnerChanged ; string \"$1\" ; string \"$2\" ; string \"$3\""; }
appeared() { wait_for "$(owner_changed "$1" "" ":[0-9.]+")"; }
gone() { wait_for "$(owner_changed "$1" ":[0-9.]+" "")"; }

# The monitor watches once the bus has taken its own name from it.
wait_for 'member=NameLost'

mark
"$tunavox" play --image "$work/disc.cue" --output null --json >"$work/first.json" 2>"$work/first.err" </dev/null &
first=$!
players+=("$first")
appeared "$name"

# Both interfaces answer GetAll with every property, each of its type, and
# the metadata with each key of its type.
for interface in $root $player; do
  all=$(busctl --user call $name $object org.freedesktop.DBus.Properties GetAll s $interface)
  case $interface in
  $root) wanted='Identity s|DesktopEntry s|CanQuit b|CanRaise b|HasTrackList b|SupportedUriSchemes as|SupportedMimeTypes as' ;;
  *) wanted='PlaybackStatus s|Rate d|MinimumRate d|MaximumRate d|Metadata a{sv}|Volume d|Position x|CanGoNext b|CanGoPrevious b|CanPlay b|CanPause b|CanSeek b|CanControl b|mpris:trackid o|mpris:length x|xesam:title s|xesam:artist as|xesam:album s|xesam:trackNumber i' ;;
  esac
  IFS='|' read -ra properties <<<"$wanted"
  for property in "${properties[@]}"; do
    [[ $all == *"\"${property% *}\" ${property##* } "* ]] || fail "GetAll $interface: no \"${property% *}\" of type ${property##* } in: $all"
  done
done
echo "ok: GetAll on both interfaces"

metadata() { playerctl -p tunavox metadata --format '{{xesam:artist}} - {{xesam:title}} ({{album}}) #{{xesam:trackNumber}} {{mpris:trackid}} {{duration(mpris:length)}}'; }
[[ $(metadata) == "Felix and The Purrs - Song of Joy (Joyful Nights) #1 '/org/tunavox/track/1' 1:00" ]] ||
  fail "metadata of track 1: $(metadata)"

# playerctl command | the signal it brings | what playerctl reads after it.
# The moves come while paused, so that the position stands where they put it.
paused_cases=(
  'play-pause|"PlaybackStatus" ; variant string "Paused"|status|^Paused$'
  'position 30|member=Seeked ; int64 30000000$|position|^30\.000000$'
  'position 10+|member=Seeked ; int64 40000000$|position|^40\.000000$'
  'position 5-|member=Seeked ; int64 35000000$|position|^35\.000000$'
  'volume 0.5|"Volume" ; variant double 0\.50|volume|^0\.50'
)
playing_cases=(
  'play-pause|"PlaybackStatus" ; variant string "Playing"|status|^Playing$'
  'next|"Metadata" ; .*/org/tunavox/track/2".*"CanGoNext" ; variant boolean false|metadata|^ - Track 2 \(Joyful Nights\) #2 ./org/tunavox/track/2. 1:00$'
  'previous|"Metadata" ; .*/org/tunavox/track/1".*"CanGoNext" ; variant boolean true|metadata|^Felix and The Purrs - Song of Joy'
)
run_cases() {
  local case command signal query answer got
  for case in "$@"; do
    IFS='|' read -r command signal query answer <<<"$case"
    mark
    # shellcheck disable=SC2086 # the command's words
    playerctl -p tunavox $command
    wait_for "$signal"
    if [[ $query == metadata ]]; then got=$(metadata); else got=$(playerctl -p tunavox "$query"); fi
    [[ $got =~ $answer ]] && echo "ok: $command" || fail "after '$command' $query said '$got', not /$answer/"
  done
}
run_cases "${paused_cases[@]}"

# A position for a track no longer playing, or outside the track, is ignored.
mark
busctl --user call $name $object $player SetPosition ox /org/tunavox/track/2 45000000
busctl --user call $name $object $player SetPosition ox /org/tunavox/track/1 90000000
busctl --user call $name $object $player SetPosition ox /org/tunavox/track/1 7000000
wait_for 'member=Seeked ; int64 7000000$'
if seen 'member=Seeked ; int64 (45|90)000000$'; then fail "a stale SetPosition moved the player"; fi
[[ $(playerctl -p tunavox position) == 7.000000 ]] || fail "after a stale SetPosition: $(playerctl -p tunavox position)"
echo "ok: stale SetPosition ignored"

run_cases "${playing_cases[@]}"

# A second player takes a name of its own.
mark
"$tunavox" play --image "$work/disc.cue" --output null --json >/dev/null 2>"$work/second.err" </dev/null &
second=$!
players+=("$second")
appeared "$name.instance$second"
busctl --user call "$name.instance$second" $object $root Quit
gone "$name.instance$second"
wait "$second" || fail "the second player's exit status $?"
echo "ok: a second player as $name.instance$second"

# Quit ends the player, and its name goes with it.
mark
busctl --user call $name $object $root Quit
gone "$name"
wait "$first" || fail "after Quit the exit status $?"
[[ -s $work/first.err ]] && fail "the player wrote to stderr: $(cat "$work/first.err")"
tail -1 "$work/first.json" | grep -q '"event":"end"' || fail "the JSON events did not end with one: $(tail -1 "$work/first.json")"
echo "ok: Quit"

# Titles found online replace "Track N" in the metadata, announced at once;
# the server is one of the test's own, on this machine.
mark
python3 -u -c '
import http.server, json, re
class Answer(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        disc = re.search(r"/discid/([^?/]+)", self.path).group(1)
        tracks = [{"id": str(n), "position": n, "number": str(n), "title": "Found %d" % n, "length": 60000,
                   "recording": {"id": "r", "title": "Found %d" % n, "length": 60000}} for n in (1, 2)]
        medium = {"position": 1, "format": "CD", "track-count": 2, "discs": [{"id": disc, "offset-count": 2}],
                  "tracks": tracks}
        release = {"id": "m", "title": "Found Album", "country": "GB", "date": "2005", "media": [medium],
                   "artist-credit": [{"name": "Found Artist", "joinphrase": "", "artist": {"name": "Found Artist"}}]}
        body = json.dumps({"id": disc, "releases": [release]}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *arguments):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Answer)
print(server.server_address[1])
server.serve_forever()
' >"$work/port" &
players+=($!)
read -r port < <(timeout 25 tail -f "$work/port")
"$mkdisc" "$work/plain.cue" "tune=1,60s" "tune=3,60s" >/dev/null || exit 1
"$tunavox" play --image "$work/plain.cue" --output null --json --online --musicbrainz "http://127.0.0.1:$port/ws/2" \
  >/dev/null 2>"$work/online.err" </dev/null &
online=$!
players+=("$online")
wait_for '"Metadata" ; .*"xesam:title" ; variant string "Found 1"'
[[ $(metadata) == "Found Artist - Found 1 (Found Album) #1 "* ]] || fail "metadata after the lookup: $(metadata)"
busctl --user call $name $object $root Quit
gone "$name"
wait "$online" || fail "the player with online titles: exit status $? $(cat "$work/online.err")"
echo "ok: online titles in the metadata"

# --no-mpris keeps off the bus; no session bus is one line, and the disc plays.
mark
"$tunavox" play --no-mpris --image "$work/short.cue" --output null --json >"$work/off.json" 2>"$work/off.err" </dev/null ||
  fail "--no-mpris: exit status $?"
fence
seen "$name" && fail "--no-mpris still took a name on the bus"
[[ -s $work/off.err ]] && fail "--no-mpris wrote to stderr: $(cat "$work/off.err")"
env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$work" "$tunavox" play --image "$work/short.cue" --output null \
  --json >"$work/nobus.json" 2>"$work/nobus.err" </dev/null || fail "without a bus: exit status $?"
[[ $(wc -l <"$work/nobus.err") == 1 ]] && grep -q 'session bus' "$work/nobus.err" ||
  fail "without a bus stderr was: $(cat "$work/nobus.err")"
grep -vq '^{' "$work/nobus.json" && fail "without a bus the JSON output has other lines: $(cat "$work/nobus.json")"
grep -q '"event":"finished"' "$work/nobus.json" || fail "without a bus the disc did not play to its end"
echo "ok: --no-mpris and no bus"

((failures == 0)) && echo "all passed" || echo "$failures failed"
((failures == 0))
