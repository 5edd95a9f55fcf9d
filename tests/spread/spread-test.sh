#!/bin/bash
# morvane2-spread over real ssh hosts: three namespaces with an sshd each,
# a controller and a namespace that serves five sites (hosts.sh). Checks
# that a batch gives every page once and keeps each site within --per-host
# as the server counts it, that a host killed mid-run and a host whose link
# drops lose nothing, and that a crawl gives what one morvane2-grab --crawl
# of the same bounds gives. Skipped (77) where namespaces cannot be made.
# About 40 s.
#
#   spread-test.sh BIN_DIR SPREAD_SITE [CORPUS_DIR]
set -euo pipefail
bin_dir=$(readlink -f "$1") site_program=$(readlink -f "$2") corpus=${3:-}
here=$(dirname "$(readlink -f "$0")")
source "$here/hosts.sh"

if ! why=$(hosts_possible); then
  echo "SKIPPED: morvane2-spread over ssh hosts $why"
  exit 77
fi
trap hosts_cleanup EXIT
trap 'exit 130' INT TERM
# No run of this test may outlast its bound, whatever hangs.
( trap 'kill $! 2>/dev/null; exit 0' TERM; sleep 250 & wait $!; echo "spread-test: over its time bound" >&2
  kill -TERM $$ ) >/dev/null 2>&1 &
watchdog=$!
trap 'kill $watchdog 2>/dev/null; hosts_cleanup' EXIT

hosts_setup 3 "$bin_dir"
site_args=(--pages 60 --delay-ms 30)
[[ -d $corpus ]] && site_args+=(--corpus "$corpus")
site_start "$site_program" "${site_args[@]}"
work=$hosts_dir/work
mkdir -p "$work"

failures=0
check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok (${SECONDS}s): $what"
  else
    echo "FAILED: $what" >&2
    failures=$((failures + 1))
  fi
}

spread() {
  in_controller env PATH="$bin_dir:$PATH" morvane2-spread --ssh "$hosts_ssh" "$@"
}
hosts=$(IFS=,; echo "${hosts_ips[*]}")
one_slot_hosts=$(printf '1/%s,' "${hosts_ips[@]}")
one_slot_hosts=${one_slot_hosts%,}

# The list: 5 sites of 60 pages, interleaved, with other spellings of some
# (given again far apart, so that a split by lines would put them in two
# jobs), a page that is not there and a line that is no address.
list=$work/list
for ((k = 0; k < 60; ++k)); do
  for ip in "${site_ips[@]}"; do echo "http://$ip/p$k.html"; done
done >"$list"
for ((k = 0; k < 60; k += 7)); do echo "HTTP://${site_ips[1]}:80/p$k.html"; done >>"$list"
echo "http://${site_ips[2]}/missing.html" >>"$list"
echo "no address at all" >>"$list"
expected_records=$((5 * 60 + 2))

# Every address of the list has exactly one record: the first spelling's.
one_record_each() {
  local records=$1
  [[ $(jq -r .address "$records" | sort | uniq -d | wc -l) == 0 ]] &&
    [[ $(wc -l <"$records") == "$expected_records" ]] &&
    diff <(jq -r .address "$records" | sort) \
      <(grep -iv "^http://${site_ips[1]}:80/" "$list" | sort -u) >/dev/null
}
# The server saw every page of the list (and the missing one) exactly once.
each_page_once() {
  site_get _stats | jq -e --argjson sites "$(printf '%s\n' "${site_ips[@]}" | jq -R . | jq -s .)" '
    [$sites[] as $s | .[$s].requests | to_entries[] | select(.key != "/robots.txt") | .value] as $counts
    | ($counts | length) == 301 and ($counts | all(. == 1))' >/dev/null
}
# Whether the server was asked for some page twice: a job that the fault
# hit ran again elsewhere (GNU parallel's log keeps only the last try).
some_page_twice() { site_get _stats | jq -e '[.[] | .requests[]] | any(. > 1)' >/dev/null; }
most_at_once() { site_get _stats | jq '[to_entries[] | select(.key != "*") | .value.most_at_once] | max'; }
# Waits (a bounded while) until the sites have answered n requests.
wait_requests() {
  local tries=0
  until (($(site_get _stats | jq '[.[] | .requests | add] | add // 0') >= $1)); do
    ((++tries < 300)) || return 1
    sleep 0.1
  done
}

# 1. A batch on three hosts: every page once, each site within --per-host.
site_get _reset >/dev/null
status=0
spread --hosts "$hosts" --batch "$list" --jobs 4 --per-host 2 --job-size 50 \
  --joblog "$work/joblog" --output "$work/batch.jsonl" --summary "$work/summary.json" 2>"$work/batch.err" || status=$?
check "a batch whose page is missing exits 4" test "$status" = 4
check "a batch gives every address one record" one_record_each "$work/batch.jsonl"
check "a batch requests every page once (the 404 reruns nothing)" each_page_once
at_once=$(most_at_once)
check "each site had at most --per-host 2 at once, and 2 were reached ($at_once)" test "$at_once" = 2
check "the jobs ran on more than one host" test "$(awk 'NR > 1 {print $2}' "$work/joblog" | sort -u | wc -l)" -gt 1
check "the summary counts the pages" jq -e '.pages == 300 and .failed == 2' "$work/summary.json"
check "the batch's records say depth 0" jq -se 'all(.depth == 0)' "$work/batch.jsonl"

# One process on a list sorted by site reads ahead far enough to keep every
# site busy, not only the first.
site_get _reset >/dev/null
sort "$list" | in_controller "$bin_dir/morvane2-grab" --batch - --jobs 5 --per-host 1 --quiet >/dev/null || true
all_at_once=$(site_get _stats | jq '.["*"].most_at_once')
check "a list sorted by site keeps its five sites busy at once ($all_at_once)" test "$all_at_once" = 5

# --pages-may-fail and CSV, with one site per job on one slot a host.
site_get _reset >/dev/null
status=0
spread --hosts "$one_slot_hosts" --batch "$list" --job-size 1 --pages-may-fail --format csv \
  --output "$work/batch.csv" 2>"$work/csv.err" || status=$?
check "--pages-may-fail exits 0 when only pages failed" test "$status" = 0
check "CSV records come through" grep -q "^http://${site_ips[0]}/p1.html,email,p1@site.example" "$work/batch.csv"
check "... and the failed page's row" grep -q "^http://${site_ips[2]}/missing.html,error," "$work/batch.csv"

# A batch on one slot a host, hit by a fault (the command and its words)
# once the sites have answered some requests: nothing may be lost.
batch_with_fault() {
  local name=$1 what=$2
  shift 2
  site_get _reset >/dev/null
  local status=0
  # ssh gives up on a silent host after three seconds.
  spread --hosts "$one_slot_hosts" --batch "$list" --job-size 1 --per-host 1 --pages-may-fail \
    --keepalive 1 --output "$work/$name.jsonl" 2>"$work/$name.err" &
  local spread_pid=$!
  wait_requests 40
  "$@"
  wait "$spread_pid" || status=$?
  check "with $what the batch still exits 0" test "$status" = 0
  check "with $what every address has one record" one_record_each "$work/$name.jsonl"
  check "... and it hit a running job, which ran again" some_page_twice
}

# 2. A host killed mid-run: its jobs run again elsewhere.
batch_with_fault killed "a host killed" hosts_kill 2
hosts_revive 2
# 3. A host whose link drops: ssh's keep-alive gives up on it, its jobs run
# again elsewhere.
batch_with_fault dropped "a host's link down" hosts_link_down 3

# 4. A crawl, level by level over the hosts left, against one --crawl of the
# same bounds (robots.txt read and obeyed by both).
start=http://${site_ips[0]}/p0.html
pages_and_depths() { jq -r '"\(.address) \(.depth) \(.reason // "")"' "$1" | sort; }
in_controller "$bin_dir/morvane2-grab" --crawl "$start" --depth 2 --max-pages 1000 --delay 5 --quiet \
  --output "$work/one-crawl.jsonl" || true
status=0
spread --hosts "${hosts_ips[0]},${hosts_ips[1]}" --crawl "$start" --depth 2 --max-pages 1000 --delay 5 \
  --output "$work/crawl.jsonl" 2>"$work/crawl.err" || status=$?
check "the spread crawl exits 0" test "$status" = 0
check "the spread crawl gives the pages and depths of one --crawl" \
  diff <(pages_and_depths "$work/one-crawl.jsonl") <(pages_and_depths "$work/crawl.jsonl")
check "... which reach depth 2 and leave robots.txt's page out" \
  jq -se '(map(.depth) | max) == 2 and all(.address | endswith("/p3.html") | not)' "$work/crawl.jsonl"
status=0
spread --hosts "${hosts_ips[0]},${hosts_ips[1]}" --crawl "$start" --depth 2 --max-pages 12 --delay 5 \
  --output "$work/bounded.jsonl" 2>"$work/bounded.err" || status=$?
check "--max-pages bounds the whole spread crawl" \
  jq -se 'length == 12 and (map(.depth) | max) == 2' "$work/bounded.jsonl"

# 5. What the person gives stays data: a pattern with a replacement string
# of GNU parallel's ({2}) and shell syntax, a host name that is an option.
status=0
spread --hosts "${hosts_ips[0]}" --batch "$list" --own '<title>(p)(\d{2})</title>|$(touch '"$work/ran"')' \
  --group 2 --output "$work/own.jsonl" 2>/dev/null || status=$?
check "an own pattern reaches the far end as given" \
  jq -se 'map(select(.address == "http://'"${site_ips[0]}"'/p12.html")) | .[0].own == "12"' "$work/own.jsonl"
check "... and no shell ran it" test ! -e "$work/ran"
status=0
spread --hosts "-oProxyCommand=touch $work/injected" --batch "$list" 2>/dev/null || status=$?
check "a host that is an option is refused (2)" test "$status" = 2 -a ! -e "$work/injected"

if ((failures)); then
  for log in "$work"/*.err; do echo "== $log"; tail -n 20 "$log"; done >&2
  echo "spread-test: $failures check(s) failed" >&2
  exit 1
fi
echo "spread-test: all checks passed"
