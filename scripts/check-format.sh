#!/usr/bin/env bash
# Fails, listing the files, when any of our C++ sources differs from what .clang-format
# makes of it. Fix with: clang-format -i <files>
set -euo pipefail
cd "$(dirname "$0")/.."

format=$(command -v clang-format-14 || command -v clang-format || true)
if [[ -z "$format" ]]; then
    echo "check-format: clang-format (14) is not installed; ./scripts/install-deps.sh installs it" >&2
    exit 1
fi

mapfile -t files < <(find plugin engine editor tests bench tools -type f \( -name '*.cpp' -o -name '*.h' \) | sort)

unformatted=()
for f in "${files[@]}"; do
    if ! "$format" --dry-run --Werror "$f" >/dev/null 2>&1; then
        unformatted+=("$f")
    fi
done

if ((${#unformatted[@]})); then
    echo "check-format: ${#unformatted[@]} of ${#files[@]} files are not formatted as .clang-format asks:" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    echo "Run: $format -i ${unformatted[*]}" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files formatted"
