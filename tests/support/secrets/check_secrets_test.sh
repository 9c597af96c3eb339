#!/usr/bin/env bash
# Runs scripts/check-secrets (path in $1) on small folders of its own.
set -u
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
expect() {
  local wanted=$1 what=$2
  shift 2
  "$@" >"$work/out" 2>&1
  local rc=$?
  if [ "$rc" != "$wanted" ]; then
    echo "FAIL: $what: exit $rc, wanted $wanted"
    cat "$work/out"
    failures=$((failures + 1))
  fi
}

mkdir -p "$work/clean/sub" "$work/leak"
printf '[Info: 2020-01-01 00:00:00: Auth.cpp(1)] token [DATA]00ff\n' >"$work/clean/sub/launcher_log.txt"
printf 'legacy-access-\n' >"$work/clean/partial.log"
printf 'line one\n[Info: x] body {"password":"correct horse"}\n' >"$work/leak/launcher_log.txt"
printf '\0binary services-refresh-12\0' >"$work/leak/captured.bin"

expect 0 "clean files pass" "$check" "$work/clean"
expect 1 "a password in a log fails" "$check" "$work/clean" "$work/leak"
if ! grep -q "launcher_log.txt:2:" "$work/out" || ! grep -q "captured.bin" "$work/out"; then
  echo "FAIL: the hits do not name file and line"
  cat "$work/out"
  failures=$((failures + 1))
fi
expect 0 "missing places are skipped" "$check" "$work/none"

touch -d '2000-01-01' "$work/leak/launcher_log.txt" "$work/leak/captured.bin"
touch "$work/marker"
expect 0 "files older than the marker are left out" "$check" --newer "$work/marker" "$work/leak"

printf 'correct horse\n!^Shown on purpose: \n' >"$work/allowing-list"
printf 'Shown on purpose: correct horse\n' >"$work/clean/run.log"
expect 0 "lines allowed by the list are not counted" "$check" --list "$work/allowing-list" "$work/clean"
printf 'Shown by mistake: correct horse\n' >>"$work/clean/run.log"
expect 1 "other lines of the same file still count" "$check" --list "$work/allowing-list" "$work/clean"

printf '# only a comment\n\n' >"$work/empty-list"
expect 2 "an empty list is refused" "$check" --list "$work/empty-list" "$work/clean"

[ "$failures" = 0 ] && echo "check-secrets: all cases passed"
exit $((failures != 0))
