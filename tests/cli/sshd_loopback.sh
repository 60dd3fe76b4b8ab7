# A real sshd on loopback for tests that spread work over "machines".
# Tests of zendrel-cli over ssh logins source it, call ssh_test_begin
# (below) and end with `fail WHY` on a failure. The fixture itself:
# `sshd_loopback_start FOLDER` starts Debian's sshd as the current user on a
# free port of its own, with its own host key, authorized key and
# configuration in FOLDER (no system sshd, no root needed beyond the
# privilege separation folder sshd insists on when it is root).
# Afterwards:
#   SSHD_LOOPBACK_SSH   an ssh command line that knows two logins to it, the
#                       Host aliases zendrel-a and zendrel-b
#   SSHD_LOOPBACK_LOG   sshd's log (every accepted login and session)
# sshd_loopback_stop ends it; the caller removes FOLDER. It returns 77 with
# the reason printed when sshd cannot run here at all (not installed), and 1
# with sshd's own words when it is installed but fails to start. Whether a
# login gets in shows in the first use; sshd's log then says why not.

sshd_loopback_pid=""

sshd_loopback_stop() {
  if [[ -n "$sshd_loopback_pid" ]]; then
    kill "$sshd_loopback_pid" 2>/dev/null || true
    wait "$sshd_loopback_pid" 2>/dev/null || true
    sshd_loopback_pid=""
  fi
}

# A port nobody listens on now; sshd may still lose it to another program
# before it binds, and then the start is tried again on another.
sshd_loopback_free_port() {
  perl -MIO::Socket::INET -e \
    'my $s = IO::Socket::INET->new(LocalAddr => "127.0.0.1", LocalPort => 0, Proto => "tcp", Listen => 1) or die "$!\n";
     print $s->sockport, "\n";'
}

sshd_loopback_start() {
  local dir="${1:?sshd_loopback_start FOLDER}" sshd user port attempt
  sshd="$(command -v sshd || echo /usr/sbin/sshd)"
  if [[ ! -x "$sshd" ]]; then
    echo "SKIP: no sshd (openssh-server, scripts/packages.txt installs it)"
    return 77
  fi
  for tool in ssh ssh-keygen perl; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; return 77; }
  done
  user="$(id -un)"
  # As root sshd refuses to start without it; the system's own service
  # makes it the same way.
  if [[ "$(id -u)" == 0 && ! -d /run/sshd ]]; then
    mkdir -p -m 0755 /run/sshd || { echo "SKIP: sshd runs as root here and /run/sshd cannot be made"; return 77; }
  fi

  mkdir -p "$dir"
  ssh-keygen -q -t ed25519 -N '' -C zendrel-test-host -f "$dir/host_key"
  ssh-keygen -q -t ed25519 -N '' -C zendrel-test-client -f "$dir/client_key"
  cp "$dir/client_key.pub" "$dir/authorized_keys"
  printf 'zendrel-loopback %s\n' "$(cut -d' ' -f1,2 "$dir/host_key.pub")" >"$dir/known_hosts"
  SSHD_LOOPBACK_LOG="$dir/sshd.log"
  SSHD_LOOPBACK_SSH="ssh -F $dir/ssh_config"

  for attempt in 1 2 3 4 5; do
    port="$(sshd_loopback_free_port)" || { echo "SKIP: no free port on 127.0.0.1"; return 77; }
    cat >"$dir/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $port
HostKey $dir/host_key
PidFile $dir/sshd.pid
AuthorizedKeysFile $dir/authorized_keys
AllowUsers $user
PermitRootLogin prohibit-password
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PrintMotd no
UseDNS no
MaxStartups 50
MaxSessions 50
LogLevel VERBOSE
EOF
    cat >"$dir/ssh_config" <<EOF
Host zendrel-a zendrel-b
  HostName 127.0.0.1
  Port $port
  User $user
  HostKeyAlias zendrel-loopback
  IdentityFile $dir/client_key
  IdentitiesOnly yes
  UserKnownHostsFile $dir/known_hosts
  GlobalKnownHostsFile /dev/null
  StrictHostKeyChecking yes
  BatchMode yes
  LogLevel ERROR
EOF
    if ! "$sshd" -t -f "$dir/sshd_config" >"$dir/check.log" 2>&1; then
      echo "FAIL: sshd refuses its configuration: $(cat "$dir/check.log")"
      return 1
    fi
    : >"$SSHD_LOOPBACK_LOG"
    "$sshd" -D -f "$dir/sshd_config" -E "$SSHD_LOOPBACK_LOG" &
    sshd_loopback_pid=$!
    # Ready once it says it listens; gone when the port was taken meanwhile.
    local i
    for ((i = 0; i < 600; i++)); do
      grep -q 'Server listening' "$SSHD_LOOPBACK_LOG" && break
      kill -0 "$sshd_loopback_pid" 2>/dev/null || break
      sleep 0.05
    done
    grep -q 'Server listening' "$SSHD_LOOPBACK_LOG" && return 0
    sshd_loopback_stop
  done
  echo "FAIL: sshd would not start on a free port:"; cat "$SSHD_LOOPBACK_LOG"
  return 1
}

# The start every test over ssh logins shares: a scratch folder `work`
# (removed at exit, sshd stopped), the sshd, and a copy of the program
# folder with the encoder beside it (`cli` is its zendrel-cli). Leaves the
# script with 77 or 1 when sshd is not there or does not start.
# Usage: ssh_test_begin PROGRAM_DIR LIBM9S
ssh_test_begin() {
  command -v parallel >/dev/null || fail "GNU parallel is missing (scripts/packages.txt installs it)"
  work="$(mktemp -d)"
  trap 'sshd_loopback_stop; rm -rf "$work"' EXIT
  local started=0
  sshd_loopback_start "$work/sshd" || started=$?
  ((started == 0)) || exit "$started"
  cp -r "$1" "$work/Zendrel"
  rm -f "$work/Zendrel/config.ini" "$work/Zendrel/logFile.txt" "$work/Zendrel/zendrel"
  cp "$2" "$work/Zendrel/libm9s.exe"
  cli="$work/Zendrel/zendrel-cli"
}

fail() { echo "FAIL: $*"; exit 1; }
