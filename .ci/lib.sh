# Shell functions for .ci/run and .ci/release-check (sourced, not run).

# Plays the game at $1 once in a pseudo-terminal: Read Me, a key back, a
# refused key, Quit. It must show the Read Me screen and exit with 0.
play_once() {
  local log
  log=$(mktemp)
  printf '13x4' | script -qec "$1" /dev/null >"$log"
  grep -q 'This Spell made by Qorlath' "$log"
  rm -f "$log"
}

# Runs clang-tidy with these arguments and shows what it found, without its
# counts of the system headers' hidden warnings; fails if it found anything.
run_tidy() {
  local log status=0
  log=$(mktemp)
  clang-tidy --quiet "$@" >"$log" 2>&1 || status=$?
  grep -v ' warnings\? generated\.$' "$log" || true
  rm -f "$log"
  return "$status"
}

# The first command of the section headed $1 (at any level) in the README,
# or in the document $2.
readme_text() {
  local command
  command=$(awk -v head="$1" '/^#+ / { title = $0; sub(/^#+ /, "", title)
                                       if (title == head) { found = 1; next } }
                              found && /^    / { sub(/^    /, ""); print; exit }' "${2:-README.md}")
  if [ -z "$command" ]; then echo "no command under \"$1\" in ${2:-README.md}" >&2; return 1; fi
  echo "$command"
}
# That command, run as written.
readme_command() {
  local command
  command=$(readme_text "$@")
  echo "+ $command"
  eval "$command"
}

# Runs a command as a user's machine runs a package's build and tests: as
# an unprivileged user (nobody), with the soft limit on open descriptors a
# login, runuser or systemd gives (1024), whatever this script's own are, and
# HOME=$1.
as_a_user() {
  local home=$1
  shift
  (ulimit -Sn 1024 && setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env HOME="$home" "$@")
}

# The manual page $1 renders at 80 columns without a warning.
check_manpage() {
  local warnings
  warnings=$(MANWIDTH=80 man --warnings -l "$1" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then echo "$warnings"; return 1; fi
}

# lintian reports no error and no warning on the package $1.
check_lintian() {
  local log
  log=$(lintian "$1" 2>&1) || true
  echo "$log"
  if grep -E '^[EW]: ' <<<"$log"; then return 1; fi
}

# Every folder of the Debian package $1 has mode 0755 and every file 0644,
# but the program's, 0755; all are root's.
check_deb_modes() {
  local wrong
  wrong=$(dpkg-deb -c "$1" | awk '$2 != "root/root" ||
    ($1 ~ /^d/ ? $1 != "drwxr-xr-x" : $6 ~ /\/games\/zarvenhold$/ ? $1 != "-rwxr-xr-x" : $1 != "-rw-r--r--")')
  if [ -n "$wrong" ]; then
    echo "$1: modes or owners that are not a package's:"
    echo "$wrong"
    return 1
  fi
}

# One Wine session in a fresh WINEPREFIX, up until wine_stop. Plain
# wineboot: with -i on a fresh prefix, Wine's RPC service never starts and
# each program's first key comes ten seconds late. The server and the
# services wineboot starts keep inherited descriptors open for the session:
# none of them may be a pipe a reader of this script's output waits on.
wine_start() {
  WINEPREFIX=$(mktemp -d)
  export WINEPREFIX WINEDEBUG=-all
  unset DISPLAY
  /usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1
  /usr/lib/wine/wine64 wineboot </dev/null >/dev/null 2>&1
}
wine_stop() {
  /usr/lib/wine/wineserver -k </dev/null >/dev/null 2>&1
  /usr/lib/wine/wineserver -w </dev/null >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
  unset WINEPREFIX
}

# Steps that run at once: `step NAME COMMAND...` starts the command in the
# background, its standard input empty, its output in a log in $steps_dir;
# `steps_wait` waits for all of them, shows each one's log, time and
# processor time (user and system, its processes'), and fails if any
# failed. A step's command runs with errexit, as a script.
steps=()
step() {
  local name=$1
  shift
  steps+=("$name")
  (
    set +e
    start=$SECONDS
    (set -e; "$@") </dev/null >"$steps_dir/$name.log" 2>&1
    code=$?
    times >"$steps_dir/$name.times"  # not in a pipe, whose fork has no times
    echo "$code $((SECONDS - start)) $(tail -1 "$steps_dir/$name.times")" >"$steps_dir/$name.status"
  ) &
}
steps_wait() {
  local name code seconds user system failed=() summary=()
  wait
  for name in "${steps[@]}"; do
    read -r code seconds user system <"$steps_dir/$name.status"
    summary+=("step $name: $([ "$code" = 0 ] && echo passed || echo "FAILED, status $code"), \
${seconds} s, processor ${user} user ${system} system")
    echo "== ${summary[-1]}"
    cat "$steps_dir/$name.log"
    [ "$code" = 0 ] || failed+=("$name")
  done
  printf '%s\n' "${summary[@]}"
  steps=()
  if [ ${#failed[@]} -gt 0 ]; then
    echo "failed: ${failed[*]}"
    return 1
  fi
}
