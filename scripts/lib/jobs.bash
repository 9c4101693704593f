# Sourced by every script that builds: how many jobs a build may run. At
# most 8, as many as there are cores below that; ZORVAMX_JOBS (a positive
# number) overrides, for several builds sharing one machine.
build_jobs() {
  local jobs
  jobs=$(nproc 2>/dev/null || echo 2)
  ((jobs > 8)) && jobs=8
  [[ ${ZORVAMX_JOBS:-} =~ ^[1-9][0-9]*$ ]] && jobs=$ZORVAMX_JOBS
  echo "$jobs"
}
