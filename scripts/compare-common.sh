# Sourced by the compare-*.sh scripts. tsl_compare_start RUNS TARGET...:
# builds those targets of the bench tree, sets RUNS (default 5) and a scratch
# folder WORK removed at exit. tsl_compare_python runs the Python program on
# its standard input with the system's Python (the Debian packages' modules
# live there), one thread for every library, and compare_common.py at hand.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export TSL_ROOT=$ROOT
# shellcheck source=build-common.sh
source "$ROOT/scripts/build-common.sh"

tsl_compare_start() {
  RUNS=${1:-5}
  shift
  local targets=()
  for target in "$@"; do targets+=(--target "$target"); done
  tsl_configure bench >/dev/null
  tsl_build bench "${targets[@]}" >/dev/null
  WORK=$(mktemp -d)
  trap 'rm -rf "$WORK"' EXIT
}

tsl_compare_python() {
  MAGICK_THREAD_LIMIT=1 OMP_NUM_THREADS=1 PYTHONPATH="$ROOT/scripts" /usr/bin/python3 - "$WORK" "$RUNS"
}
