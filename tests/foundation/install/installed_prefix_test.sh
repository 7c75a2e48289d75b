#!/usr/bin/env bash
# An installed prefix in a temporary folder: `cmake --install` of the build tree, then Vestrum from
# the prefix on a program folder that does not exist yet, offscreen, up to its login window (the
# login's first activation starts the HTTP log; a start that fails stops at its box before that).
#   installed_prefix_test.sh CMAKE BUILD_DIR
set -euo pipefail
cmake="$1"
build="$2"
work="$(mktemp -d)"
pid=""
cleanup() {
  if [[ -n "$pid" ]]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$cmake" --install "$build" --prefix "$work/prefix" --strip >/dev/null
for f in bin/vestrum bin/colvara bin/pelandra bin/standin libexec/colvara/RAPIFileCopy libexec/colvara/loadfoto \
         share/vestrum/tabelle.mdb share/colvara/tabelle.mdb; do
  [[ -e "$work/prefix/$f" ]] || { echo "the prefix lacks $f"; exit 1; }
done

home="$work/home"
# A runtime folder of its own: a Vestrum of another test must not take this start as its second.
mkdir -m 700 "$work/run"
XDG_RUNTIME_DIR="$work/run" VESTRUM_HOME="$home" QT_QPA_PLATFORM=offscreen "$work/prefix/bin/vestrum" >"$work/out" 2>&1 &
pid=$!
for _ in $(seq 200); do  # a bound against for ever, not a speed test
  [[ -e "$home/log/httplog.log" ]] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [[ ! -e "$home/log/httplog.log" ]]; then
  echo "Vestrum did not reach its login window"
  cat "$work/out"
  exit 1
fi
cmp "$home/tabelle.mdb" "$work/prefix/share/vestrum/tabelle.mdb"
echo "ok"
