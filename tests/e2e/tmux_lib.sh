# Shared tmux plumbing for the terminal tests (source it; set TMUX_TAG first).
# Every session runs on a tmux server of its own: a new session on a socket
# whose server is still shutting down (after kill-server, or after its last
# session ended) can fail with "server exited unexpectedly".
unset TMUX
TMUX_RUN=0
TMUX_SOCK="karv-${TMUX_TAG:-e2e}-$$-0"

# T ARGS...: tmux on the current session's server, without any user config.
T() { tmux -L "$TMUX_SOCK" -f /dev/null "$@"; }

# tmux_start NAME COMMAND: ends the previous server, then runs COMMAND in a
# detached 80x25 session NAME on a fresh socket.
tmux_start() {
  local name=$1 command=$2 try
  T kill-server 2>/dev/null
  for try in 1 2 3; do
    TMUX_RUN=$((TMUX_RUN + 1))
    TMUX_SOCK="karv-${TMUX_TAG:-e2e}-$$-$TMUX_RUN"
    T new-session -d -s "$name" -x 80 -y 25 "$command" && return 0
    sleep 0.2
  done
  echo "tmux: could not start session $name"
  return 1
}

# tmux_stop: ends the current server (for the EXIT trap).
tmux_stop() { T kill-server 2>/dev/null; }
