#!/bin/sh
# The manual page renders without a warning.
page=${1:?manual page}
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
  echo "$warnings"
  exit 1
fi
MANWIDTH=80 man -l "$page" | grep -q 'KARV_DRIVES' || { echo "page does not render"; exit 1; }
# The DOSBox example runs in a shell as printed; a stand-in dosbox lists the
# arguments it gets.
example=$(MANWIDTH=80 LC_ALL=C man -l "$page" | sed -n '/^ *dosbox -c/,/[^\\]$/p')
[ -n "$example" ] || { echo "no DOSBox example"; exit 1; }
bin=$(mktemp -d) && trap 'rm -rf "$bin"' EXIT
printf '#!/bin/sh\nprintf "%%s\\n" "$@"\n' > "$bin/dosbox" && chmod +x "$bin/dosbox"
got=$(HOME=/home/u PATH="$bin:$PATH" sh -c "$example" </dev/null 2>&1)
want=$(printf '%s\n' -c 'mount c /home/u/pieces' -c c: -c 'md OUT' \
  -c 'ren BIG.001 BIG.EXE' -c 'BIG OUT\')
[ "$got" = "$want" ] || { printf 'DOSBox example gives\n%s\nwant\n%s\n' "$got" "$want"; exit 1; }
