#!/usr/bin/env bash
# The engine's floors, lowest first: a folder includes engine headers only from its own floor
# and those below, always named with their folder. Prints every include that breaks that.
set -euo pipefail
engine=$(cd "$(dirname "$0")/../engine" && pwd)
declare -A floor=([base]=0 [record]=1 [store]=2 [grouping]=2 [actions]=2 [walk]=3 [content]=3 [images]=3 [search]=4)
bad=0
for folder in "${!floor[@]}"; do
    while IFS=: read -r file line text; do
        target=$(sed -n 's/^#include "\([a-z]*\)\/.*/\1/p' <<<"$text")
        if [ -z "$target" ]; then
            # A header of the engine named without its folder.
            name=$(sed -n 's/^#include "\([A-Za-z0-9_]*\.h\)"/\1/p' <<<"$text")
            if [ -n "$name" ] && ls "$engine"/*/"$name" >/dev/null 2>&1; then
                echo "$file:$line: $name without its folder"
                bad=1
            fi
            continue
        fi
        if [ -z "${floor[$target]+x}" ]; then
            echo "$file:$line: $target is no floor of the engine"
            bad=1
        elif [ "${floor[$target]}" -gt "${floor[$folder]}" ]; then
            echo "$file:$line: $folder (floor ${floor[$folder]}) includes $target (floor ${floor[$target]})"
            bad=1
        fi
    done < <(grep -Hn '^#include "' "$engine/$folder"/*.h "$engine/$folder"/*.cpp)
done
# Every folder of the engine has its floor.
for path in "$engine"/*/; do
    name=$(basename "$path")
    [ -n "${floor[$name]+x}" ] || { echo "engine/$name has no floor"; bad=1; }
done
exit $bad
