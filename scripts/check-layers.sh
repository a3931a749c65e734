#!/usr/bin/env bash
# Checks that the subsystems under src/ depend on each other in one direction:
# a file includes headers of its own subsystem and of those on lower levels
# only, each subsystem's library links exactly the subsystems its files
# include, and only the graph layer and the stream elements include the media
# framework's headers. Prints every offence and exits 1 when there is one.
set -euo pipefail
root="$(cd "${1:-$(dirname "$0")/..}" && pwd)"

# Only these know the media framework (GStreamer, GLib).
framework_users=" platform taps "

# Lowest first; subsystems on one line share a level and do not include each other.
levels=(
  "base"
  "script"
  "platform"
  "messaging"
  "widgets"
  "prefs"
  "actions"
  "taps"
  "media"
  "navigation"
  "video audio"
  "shell"
  "app"
  "probe"
)

declare -A level
for i in "${!levels[@]}"; do
  for name in ${levels[$i]}; do
    level[$name]=$i
  done
done

status=0
offence() {
  echo "$1" >&2
  status=1
}

for dir in "$root"/src/*/; do
  name="$(basename "$dir")"
  if [ -z "${level[$name]+set}" ]; then
    offence "src/$name: a subsystem without a level in scripts/check-layers.sh"
    continue
  fi
  includes=()
  while IFS=: read -r file line target; do
    [ "$target" = "$name" ] && continue
    rel="${file#"$root"/}"
    if [ -z "${level[$target]+set}" ]; then
      offence "$rel:$line: includes from src/$target, which has no level"
    elif [ "${level[$target]}" -ge "${level[$name]}" ]; then
      offence "$rel:$line: $name includes $target, which is not below it"
    fi
    includes+=("$target")
  done < <(grep -rnoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z]+/' "$dir" \
             --include='*.h' --include='*.cpp' --include='*.c' \
           | sed -E 's/^([^:]+):([0-9]+):.*"([a-z]+)\/$/\1:\2:\3/')

  if [[ "$framework_users" != *" $name "* ]]; then
    while IFS=: read -r file line _; do
      offence "${file#"$root"/}:$line: $name includes a media-framework header"
    done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(gst|glib|gobject)[/.-]' "$dir" \
               --include='*.h' --include='*.cpp' --include='*.c' || true)
  fi

  included="$(printf '%s\n' "${includes[@]}" | sed '/^$/d' | sort -u)"
  linked="$(grep -oE 'framelift_[a-z]+' "$dir/CMakeLists.txt" \
            | sed 's/^framelift_//' | sort -u \
            | while read -r n; do
                [ "$n" != "$name" ] && [ -n "${level[$n]+set}" ] && echo "$n"
              done || true)"
  if [ "$included" != "$linked" ]; then
    offence "src/$name/CMakeLists.txt: links [$(echo $linked)] but its files include [$(echo $included)]"
  fi
done

exit $status
