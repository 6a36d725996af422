# Shared by the benchmark scripts: sourced, not run.
# Sets root, build, cli, work, archive; gives ensure_game_archive, free_port,
# start_paced_server and measure.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
cli=$build/bin/corvelle-cli
work=${WORK:-$root/bench/.work}
archive=$work/game-scale${SCALE:-1}.zip

[ -x "$cli" ] || { echo "no $cli: build first (scripts/build)" >&2; exit 1; }
mkdir -p "$work"

ensure_game_archive() {
  if [ ! -f "$archive" ]; then
    echo "generating $archive ..."
    python3 "$root/bench/make_game_archive.py" "$archive" --scale "${SCALE:-1}"
  fi
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# start_paced_server FILE BYTES_PER_SECOND [OPTION...]: serves FILE (ranges
# answered; options as paced_server.py takes them) and prints "PID PORT" once
# it answers.
start_paced_server() {
  local port
  port=$(free_port)
  python3 "$root/bench/paced_server.py" "$1" "$port" "$2" "${@:3}" &
  local pid=$!
  for _ in $(seq 50); do curl -sfI "http://127.0.0.1:$port/game.zip" >/dev/null && break; sleep 0.1; done
  echo "$pid $port"
}

# measure NAME CLEANUP COMMAND...: runs COMMAND $runs times after CLEANUP,
# keeps the median wall time and CPU seconds (user + system) and the largest
# peak RSS. On a machine shared with other work, wall time alone says little.
declare -A wall rss cpu
measure() {
  local name=$1 cleanup=$2; shift 2
  local times=() cpus=() peak=0
  for _ in $(seq "$runs"); do
    eval "$cleanup"
    sync
    /usr/bin/time -f "%e %M %U %S" -o "$work/time.txt" "$@" >/dev/null
    read -r seconds kib user system <"$work/time.txt"
    times+=("$seconds")
    cpus+=("$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')")
    (( kib > peak )) && peak=$kib
  done
  wall[$name]=$(printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  cpu[$name]=$(printf '%s\n' "${cpus[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  rss[$name]=$peak
}
