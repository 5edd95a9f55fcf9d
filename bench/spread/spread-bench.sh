#!/bin/bash
# morvane2-spread's figures on hosts made of network namespaces (root; the
# test's hosts.sh): pages a second over one host and over three, on a slow
# site (each answer delayed) and on a fast one, the spread's own cost a job,
# and one morvane2-grab process on a list sorted by site against the same
# list interleaved. Every run is checked to have given one record an address.
#
#   spread-bench.sh BIN_DIR SPREAD_SITE [CORPUS_DIR] [ROUNDS]
#   (BEFORE=PATH: also time that morvane2-grab on the sorted list)
set -euo pipefail
bin_dir=$(readlink -f "$1") site_program=$(readlink -f "$2") corpus=${3:-} rounds=${4:-3}
here=$(dirname "$(readlink -f "$0")")
source "$here/../../tests/spread/hosts.sh"
if ! why=$(hosts_possible); then
  echo "spread-bench: $why" >&2
  exit 1
fi
trap hosts_cleanup EXIT
hosts_setup 3 "$bin_dir"
work=$hosts_dir/work
mkdir -p "$work"

pages=200      # a site's pages
slow_ms=50     # the slow site's delay before each answer
per_host=2
jobs=8

# The site server (started here) ends before another starts.
site_stop() {
  local pid tries=0
  for pid in $(ip netns pids "$site_ns"); do kill -9 "$pid" 2>/dev/null || true; done
  while [[ -n $(ip netns pids "$site_ns") ]] && ((++tries < 100)); do sleep 0.05; done
}

lists() {
  local k ip
  for ((k = 0; k < pages; ++k)); do for ip in "${site_ips[@]}"; do echo "http://$ip/p$k.html"; done; done >"$work/list"
  sort "$work/list" >"$work/sorted"
  for ip in "${site_ips[@]}"; do echo "http://$ip/p1.html"; done >"$work/one-a-site"
}

# Seconds that the command takes, its records checked against the list.
seconds() {
  local list=$1 start end
  shift
  start=$(date +%s%N)
  "$@" <"$list" >"$work/out" 2>"$work/err" || { cat "$work/err" >&2; return 1; }
  end=$(date +%s%N)
  [[ $(jq -r .address "$work/out" | sort -u | wc -l) == $(sort -u "$list" | wc -l) ]] ||
    { echo "spread-bench: records missing" >&2; return 1; }
  echo "scale=3; ($end - $start) / 1000000000" | bc
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

spread() {
  in_controller env PATH="$bin_dir:$PATH" morvane2-spread --ssh "$hosts_ssh" --batch - \
    --jobs "$jobs" --per-host "$per_host" --job-size 1 "$@"
}
grab() { in_controller "$bin_dir/morvane2-grab" --batch - --quiet --jobs "$jobs" --per-host "$per_host" "$@"; }

lists
all=$(wc -l <"$work/list")
one_host=${hosts_ips[0]}
three_hosts=$(IFS=,; echo "${hosts_ips[*]}")
echo "spread-bench: $all pages over 5 sites, --jobs $jobs --per-host $per_host, $rounds rounds (medians)"
for delay in "$slow_ms" 0; do
  site_stop
  site_args=(--pages "$pages" --delay-ms "$delay")
  [[ -d $corpus ]] && site_args+=(--corpus "$corpus")
  site_start "$site_program" "${site_args[@]}"
  declare -A times=()
  for ((r = 0; r < rounds; ++r)); do
    times[grab]+="$(seconds "$work/list" grab) "
    times[one]+="$(seconds "$work/list" spread --hosts "$one_host") "
    times[three]+="$(seconds "$work/list" spread --hosts "$three_hosts") "
  done
  for what in grab one three; do
    t=$(tr ' ' '\n' <<<"${times[$what]}" | grep . | median)
    case $what in
      grab) label="one morvane2-grab on the controller" ;;
      one) label="morvane2-spread, 1 host (4 jobs at once)" ;;
      three) label="morvane2-spread, 3 hosts (4 jobs at once each)" ;;
    esac
    printf '  site delay %3d ms: %-48s %7.2f s  %7.1f pages/s\n' "$delay" "$label" "$t" \
      "$(echo "$all / $t" | bc -l)"
  done
done

# The cost of a job: five jobs of one page each, one after the other on one
# host, against the same five pages in one morvane2-grab here.
declare -a job_times=() local_times=()
for ((r = 0; r < rounds; ++r)); do
  job_times+=("$(seconds "$work/one-a-site" spread --hosts "1/$one_host")")
  local_times+=("$(seconds "$work/one-a-site" grab)")
done
t_jobs=$(printf '%s\n' "${job_times[@]}" | median)
t_local=$(printf '%s\n' "${local_times[@]}" | median)
printf '  a job of one page over ssh: %.3f s (five jobs one after another: %.2f s; the same pages in one local morvane2-grab: %.2f s)\n' \
  "$(echo "$t_jobs / 5" | bc -l)" "$t_jobs" "$t_local"

# One process: a list sorted by site against the same list interleaved,
# on the slow site.
site_stop
site_start "$site_program" --pages "$pages" --delay-ms 20
declare -a sorted_times=() mixed_times=() before_times=()
for ((r = 0; r < rounds; ++r)); do
  mixed_times+=("$(seconds "$work/list" grab --jobs 10)")
  sorted_times+=("$(seconds "$work/sorted" grab --jobs 10)")
  if [[ -n ${BEFORE:-} ]]; then
    before_times+=("$(seconds "$work/sorted" in_controller "$BEFORE" --batch - --quiet --jobs 10 --per-host "$per_host")")
  fi
done
t_mixed=$(printf '%s\n' "${mixed_times[@]}" | median)
t_sorted=$(printf '%s\n' "${sorted_times[@]}" | median)
printf '  one morvane2-grab --jobs 10, site delay 20 ms: interleaved %.2f s, sorted by site %.2f s (%.2f)\n' \
  "$t_mixed" "$t_sorted" "$(echo "$t_sorted / $t_mixed" | bc -l)"
if ((${#before_times[@]})); then
  printf '  ... sorted by site with %s: %.2f s\n' "$BEFORE" "$(printf '%s\n' "${before_times[@]}" | median)"
fi
