#!/usr/bin/env bash
# Formats the C++ sources by the project's .clang-format with clang-format 14, or checks them.
# Usage: scripts/format.sh [--check] [FILE...]
#   without files: every tracked .cpp and .hpp of src/, tests/, bench/, fuzz/ and tools/
#   --check: changes nothing, names each file that is not formatted, and fails if there is one
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

check=false
if [[ "${1:-}" == "--check" ]]; then check=true; shift; fi

# The version matters: another clang-format formats the same file another way.
format=$(command -v clang-format-14 || true)
if [[ -z "$format" ]]; then
    echo "format: clang-format-14 is not installed (apt-get install clang-format-14)" >&2
    exit 2
fi

files=("$@")
if ((${#files[@]} == 0)); then
    mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.hpp' 'tests/*.cpp' 'tests/*.hpp' 'bench/*.cpp' \
        'bench/*.hpp' 'fuzz/*.cpp' 'fuzz/*.hpp' 'tools/*.cpp' 'tools/*.hpp')
fi

if ! $check; then
    printf '%s\0' "${files[@]}" | xargs -0 -n 16 -P "$(nproc)" "$format" -i --style=file
    exit 0
fi

# One line per file that formatting would change.
unformatted=$(printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$(nproc)" sh -c \
    '"$0" --style=file "$1" | cmp -s - "$1" || echo "$1"' "$format" | sort)
if [[ -n "$unformatted" ]]; then
    echo "$unformatted" | sed 's/^/format: not formatted: /'
    echo "format: $(echo "$unformatted" | wc -l) of ${#files[@]} files not formatted; scripts/format.sh formats them" >&2
    exit 1
fi
echo "format: ${#files[@]} files formatted"
