# Sourced by the scripts that run the launcher against the reference update service.
#
# start_sample_service WORK [RELEASES]: makes a test CA in WORK/ca, starts
# build/bin/corvanta-update-service on 127.0.0.1:8443 with the sample release (or the releases
# folder RELEASES) (its log in WORK/service.log), waits until it answers
# and sets service_pid. Fails when it does not start (the port may be taken by another run).
# It also sets up what the launcher needs to trust it and to run as a fresh download: a program
# folder WORK/program holding only a copy of corvanta-updater, an empty per-user data folder and
# firewall store, the reference logging module, and the sample player's record of its arguments.
start_sample_service() {
  local work=$1 root releases
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  releases=${2:-$root/service/sample-release}
  "$root/scripts/make-test-ca" "$work/ca" >/dev/null
  "$root/build/bin/corvanta-update-service" --listen 127.0.0.1:8443 \
    --public-url https://localhost:8443 --releases "$releases" \
    --cert "$work/ca/server.pem" --key "$work/ca/server.key" 2>"$work/service.log" &
  service_pid=$!
  for _ in $(seq 1 50); do
    curl -sf --cacert "$work/ca/ca.pem" https://localhost:8443/api/v1/update_servers_list.json \
      >/dev/null && break
    kill -0 "$service_pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! kill -0 "$service_pid" 2>/dev/null; then
    echo "== the update service did not start (is 127.0.0.1:8443 taken?):" >&2
    cat "$work/service.log" >&2
    return 1
  fi
  echo "== update service on https://localhost:8443 (sample release)"

  export CORVANTA_CA_FILE="$work/ca/ca.pem"
  export CORVANTA_SERVICE_URL=https://localhost:8443
  export CORVANTA_FIREWALL_STORE="$work/firewall/firewall.json"
  mkdir -p "$work/firewall"
  # A program folder without "lib" (so not a portable install) and an empty per-user data folder.
  mkdir -p "$work/program" "$work/data"
  cp "$root/build/bin/corvanta-updater" "$work/program/"
  export XDG_DATA_HOME="$work/data"
  # The reference logging module: the program folder has no "lib" of its own to load it from.
  export CORVANTA_MODULE_FOLDER="$root/build/bin/lib"
  export CORVANTA_PLAYER_RECORD="$work/player-arguments.txt"
}

# stop_sample_service: stops the service start_sample_service started, if it still runs.
stop_sample_service() {
  [ -n "${service_pid:-}" ] || return 0
  kill "$service_pid" 2>/dev/null || true
  wait "$service_pid" 2>/dev/null || true
  service_pid=
}
