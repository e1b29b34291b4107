#!/usr/bin/env bash
# Every relative link and picture of the README and the pages in docs/ names a file that exists,
# and every #anchor a heading of the page it points into (as a Markdown viewer makes anchors:
# lower case, punctuation dropped, blanks as hyphens).
#   doc_links.sh SOURCE_DIR
set -euo pipefail
source=$1
cd "$source"
anchors() { sed -n 's/^#\{1,6\} //p' "$1" | tr 'A-Z' 'a-z' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'; }
# The page without its code: fenced blocks, indented blocks and `inline code`.
prose() { awk '/^```/ { fenced = !fenced; next } !fenced && !/^    / { gsub(/`[^`]*`/, ""); print }' "$1"; }
bad=0
for page in README.md docs/*.md; do
  folder=$(dirname "$page")
  while IFS= read -r target; do
    case $target in http://* | https://* | mailto:*) continue ;; esac
    file=${target%%#*}
    anchor=${target#"$file"}
    anchor=${anchor#\#}
    path=$page
    [ -z "$file" ] || path="$folder/$file"
    if [ ! -e "$path" ]; then
      echo "$page: $target: no such file"; bad=1; continue
    fi
    if [ -n "$anchor" ] && ! anchors "$path" | grep -qx -- "$anchor"; then
      echo "$page: $target: no such heading in $path"; bad=1
    fi
  done < <(prose "$page" | grep -o '](\([^)]*\))' | sed 's/^](//; s/)$//')
done
exit $bad
