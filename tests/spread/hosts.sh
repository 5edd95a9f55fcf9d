# Machines for morvane2-spread's test and bench, made of network namespaces
# on a bridge of their own (sourced by bash; needs root): a controller, N
# hosts each with an sshd that takes only a key made here and knows its PATH
# holds the built programs, and one more namespace that serves the sites
# (spread_site: each of its addresses is a site). Every namespace, process
# and file made here goes in hosts_cleanup, which the caller traps.
#
#   hosts_setup N BIN_DIR   sets hosts_ns (controller), hosts_ips, hosts_ssh,
#                           site_ns, site_ips (five addresses, one a site)
#   site_start ARGS...      starts spread_site in site_ns with ARGS
#   hosts_kill I            kills everything that runs on host I (1-based)
#   hosts_revive I          starts host I's sshd again
#   hosts_link_down I       takes host I's link down
#   in_controller CMD...    runs CMD in the controller's namespace

hosts_run=mv2s$$$(od -An -N3 -tx1 /dev/urandom | tr -d ' \n')
hosts_names=()
hosts_dir=''
hosts_net=10.77.0

# Whether namespaces can be made here; the reason on stdout when not.
hosts_possible() {
  if ((EUID != 0)); then echo "needs root (network namespaces, sshd)"; return 1; fi
  local tool
  for tool in ip sshd ssh ssh-keygen parallel curl jq base64; do
    command -v "$tool" >/dev/null || [[ -x /usr/sbin/$tool ]] || { echo "needs $tool"; return 1; }
  done
  if ! ip netns add "$hosts_run-probe" 2>/dev/null; then
    echo "network namespaces cannot be made here"
    return 1
  fi
  ip netns del "$hosts_run-probe"
}

hosts_cleanup() {
  local ns pid
  for ns in "${hosts_names[@]}"; do
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$pid" 2>/dev/null || true; done
  done
  for ns in "${hosts_names[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
  [[ -z $hosts_dir ]] || rm -rf -- "$hosts_dir"
}

# A namespace on the bridge with the address $hosts_net.$2, named for $1.
hosts_add_ns() {
  local ns=$hosts_run-$1 number=$2
  ip netns add "$ns"
  hosts_names+=("$ns")
  ip -n "$ns" link set lo up
  ip -n "$hosts_run-br" link add "v$number" type veth peer name eth0 netns "$ns"
  ip -n "$hosts_run-br" link set "v$number" master br0 up
  ip -n "$ns" addr add "$hosts_net.$number/24" dev eth0
  ip -n "$ns" link set eth0 up
}

hosts_sshd_start() {
  local i=$1
  ip netns exec "$hosts_run-h$i" /usr/sbin/sshd -f "$hosts_dir/sshd_config_$i" -E "$hosts_dir/sshd_$i.log"
}

hosts_setup() {
  local count=$1 bin_dir=$2 i
  # sshd's StrictModes checks every folder up to the root: none may be
  # writable by others, as /tmp is.
  hosts_dir=$(mktemp -d /run/morvane2-spread-test.XXXXXX)
  mkdir -p /run/sshd
  ip netns add "$hosts_run-br"
  hosts_names+=("$hosts_run-br")
  ip -n "$hosts_run-br" link add br0 type bridge
  ip -n "$hosts_run-br" link set br0 up
  hosts_add_ns c 1
  hosts_ns=$hosts_run-c
  ssh-keygen -q -t ed25519 -N '' -C morvane2-spread-test -f "$hosts_dir/client_key"
  cp "$hosts_dir/client_key.pub" "$hosts_dir/authorized_keys"
  chmod 600 "$hosts_dir/authorized_keys"
  : >"$hosts_dir/known_hosts"
  hosts_ips=()
  for ((i = 1; i <= count; ++i)); do
    local ip=$hosts_net.$((i + 1))
    hosts_add_ns "h$i" $((i + 1))
    hosts_ips+=("$ip")
    ssh-keygen -q -t ed25519 -N '' -C "host$i" -f "$hosts_dir/host_key_$i"
    echo "$ip $(cut -d' ' -f1,2 "$hosts_dir/host_key_$i.pub")" >>"$hosts_dir/known_hosts"
    cat >"$hosts_dir/sshd_config_$i" <<EOF
ListenAddress $ip
HostKey $hosts_dir/host_key_$i
PidFile $hosts_dir/sshd_$i.pid
AuthorizedKeysFile $hosts_dir/authorized_keys
PermitRootLogin prohibit-password
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes yes
MaxStartups 100:30:200
MaxSessions 100
ClientAliveInterval 2
ClientAliveCountMax 2
SetEnv PATH=$bin_dir:/usr/local/bin:/usr/bin:/bin
EOF
    /usr/sbin/sshd -t -f "$hosts_dir/sshd_config_$i"
    hosts_sshd_start "$i"
  done
  hosts_add_ns site 100
  site_ns=$hosts_run-site
  site_ips=()
  for i in 101 102 103 104 105; do
    ip -n "$site_ns" addr add "$hosts_net.$i/24" dev eth0
    site_ips+=("$hosts_net.$i")
  done
  hosts_ssh="ssh -F none -i $hosts_dir/client_key -o IdentitiesOnly=yes -o StrictHostKeyChecking=yes -o UserKnownHostsFile=$hosts_dir/known_hosts -o GlobalKnownHostsFile=/dev/null -o LogLevel=ERROR"
  # Each sshd answers before the run starts.
  for ip in "${hosts_ips[@]}"; do
    local tries=0
    until in_controller $hosts_ssh "$ip" true 2>/dev/null; do
      ((++tries < 50)) || { echo "sshd on $ip does not answer" >&2; return 1; }
      sleep 0.1
    done
  done
}

in_controller() { ip netns exec "$hosts_ns" "$@"; }

# spread_site on port 80 of every site address; returns once it listens.
site_start() {
  local program=$1
  shift
  ip netns exec "$site_ns" "$program" --port 80 "$@" >"$hosts_dir/site.port" 2>"$hosts_dir/site.log" &
  disown  # its end, in hosts_cleanup, needs no word on stderr
  local tries=0
  until in_controller curl -sf -o /dev/null "http://${site_ips[0]}/_reset"; do
    ((++tries < 50)) || { echo "the site does not answer" >&2; return 1; }
    sleep 0.1
  done
}

site_get() { in_controller curl -sf "http://${site_ips[0]}/$1"; }

hosts_kill() {
  local pid
  for pid in $(ip netns pids "$hosts_run-h$1"); do kill -9 "$pid" 2>/dev/null || true; done
}

hosts_revive() { hosts_sshd_start "$1"; }

hosts_link_down() { ip -n "$hosts_run-h$1" link set eth0 down; }
