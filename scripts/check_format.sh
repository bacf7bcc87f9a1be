#!/usr/bin/env bash
# Checks that every C++ file in the repository follows .clang-format. Prints
# the files that differ and the command that formats them; exits 1 if any do.
#   scripts/check_format.sh         # check
#   scripts/check_format.sh --fix   # format them in place
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
CLANG_FORMAT=${CLANG_FORMAT:-clang-format}
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [[ ${1:-} == --fix ]]; then
  "$CLANG_FORMAT" -i "${files[@]}"
  exit 0
fi
# One run for all files; each difference is reported as "FILE:LINE:COL: error: ...".
mapfile -t differ < <("$CLANG_FORMAT" --dry-run -Werror "${files[@]}" 2>&1 | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error:.*/\1/p' | sort -u)
if ((${#differ[@]})); then
  printf 'not formatted: %s\n' "${differ[@]}"
  echo "fix with: bash scripts/check_format.sh --fix   (or: clang-format -i FILE...)"
  exit 1
fi
echo "check_format: ${#files[@]} files follow .clang-format"
