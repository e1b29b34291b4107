#!/usr/bin/env bash
# Every command a template's README shows, run in a project made from that template as its
# author would run it against the installed kit: the ```sh block line by line (the kit's prefix
# where it says "<the kit's prefix>"; a window on SDL's offscreen driver for a few seconds,
# which must still be open or have closed cleanly), then each inline command that rewrites the
# goldens, which must rewrite them: the goldens are removed first and must be back after it.
#   template_readmes.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
die() { printf 'template_readmes: %s\n' "$*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/kit" >/dev/null
prefix=$work/kit
export PATH="$prefix/bin:$PATH"
placeholder="<the kit's prefix>"

for template in $(ls "$prefix/share/applet-kit/templates"); do
  name="t_$template"
  app="$work/$name"
  applet-kit new "$name" --template "$template" --dir "$work" >/dev/null
  readme="$app/README.md"
  [ -f "$readme" ] || die "$template: the project has no README.md"
  n=0
  while IFS= read -r line; do
    cmd=${line%%#*}
    cmd=${cmd//"$placeholder"/$prefix}
    [ -n "${cmd// /}" ] || continue
    n=$((n + 1))
    echo "== $template: $cmd"
    status=0
    if [[ $cmd == *--window* ]]; then
      (cd "$app" && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 3 bash -c "$cmd") \
        >"$work/log" 2>&1 || status=$?
      [ "$status" = 0 ] || [ "$status" = 124 ] || { cat "$work/log"; die "$template: '$cmd' ended with $status"; }
    else
      (cd "$app" && bash -c "$cmd") >"$work/log" 2>&1 || { cat "$work/log"; die "$template: '$cmd' failed"; }
    fi
  done < <(awk '/^```sh/ { inside = 1; next } /^```/ { inside = 0 } inside' "$readme")
  [ "$n" -gt 0 ] || die "$template: the README shows no commands"

  # Inline commands that rewrite goldens: `VARIABLE=1 ctest ...`.
  while IFS= read -r cmd; do
    echo "== $template: $cmd"
    goldens=$(find "$app/tests" -name '*.png')
    [ -n "$goldens" ] || die "$template: '$cmd' is shown, but the project has no goldens"
    rm -f $goldens
    (cd "$app" && bash -c "$cmd") >"$work/log" 2>&1 || { cat "$work/log"; die "$template: '$cmd' failed"; }
    for g in $goldens; do
      [ -f "$g" ] || die "$template: '$cmd' did not rewrite ${g#$app/}: the variable does nothing"
    done
  done < <(grep -o '`[A-Z_]*=[^`]* ctest[^`]*`' "$readme" | tr -d '`')
done
echo "template_readmes: every command held"
