# Sourced by test.sh, tools/fuzz-all.sh and .ci/run: `phase NAME command...` runs the command and notes
# its wall time; `ku_background NICE command... &` runs work beside the phases. The script that started
# first prints the notes when it ends, pass or fail, so every run shows where its time went; KU_PHASE_LOG,
# which it exports, gathers the notes of the scripts it runs.
ku_phases_end() {
  if [ "${ku_phase_owner:-0}" = 1 ]; then
    local t=$((SECONDS - ku_run_start))
    echo "---- wall time by phase ----"
    cat "$KU_PHASE_LOG"
    printf '%-22s %4d:%02d\n' "all" $((t / 60)) $((t % 60))
    rm -f "$KU_PHASE_LOG"
  fi
}
if [ -z "${KU_PHASE_LOG:-}" ]; then
  KU_PHASE_LOG=$(mktemp)
  export KU_PHASE_LOG
  ku_phase_owner=1
  ku_run_start=$SECONDS
  trap ku_phases_end EXIT
fi

ku_phase_note() {
  local name=$1 secs=$2 status=$3
  printf '%-22s %4d:%02d%s\n' "$name" $((secs / 60)) $((secs % 60)) "$([ "$status" = 0 ] || echo "  failed ($status)")" \
    >>"$KU_PHASE_LOG"
}

phase() {
  local name=$1 start=$SECONDS status=0
  shift
  "$@" || status=$?
  ku_phase_note "$name" $((SECONDS - start)) "$status"
  return "$status"
}

# Replaces the shell it runs in (start it with &): the command in a session of its own, so that a failing run
# ends it and all it started with `kill -- -PID`, below the run's own work by that nice value. Where the kernel
# groups processes by session for scheduling (autogroups), a new session is a group that shares the processors
# evenly with the run's, whatever its processes' nice values: the group's own nice value is set as well.
ku_background() {
  local level=$1
  shift
  exec nice -n "$level" setsid bash -c 'echo "$0" >/proc/self/autogroup 2>/dev/null || true; exec "$@"' "$level" "$@"
}
