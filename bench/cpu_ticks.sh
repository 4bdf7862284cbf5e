# Sourced by the benchmark scripts that measure a program's CPU time.

# CPU ticks (user + system) used so far by process $1, in units of getconf CLK_TCK; the
# name field of /proc/PID/stat may hold spaces, so the fields are counted after it.
cpu_ticks() {
  local stat
  stat=$(cat "/proc/$1/stat")
  stat=${stat##*) }
  awk '{print $12 + $13}' <<<"$stat"
}
