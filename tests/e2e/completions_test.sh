#!/bin/bash
# The shells' completions as "cmake --install" puts them: bash's function
# on partial lines (its words as bash splits them, "=" a word of its own by
# COMP_WORDBREAKS, and whole), bash-completion finding it under the prefix,
# a real Tab in an interactive bash; fish's completions and zsh's syntax
# where those shells are installed.
. "$(dirname "$0")/e2e_lib.sh"
BUILD=$(realpath "${1:?build folder}")
e2e_setup
PREFIX=$(e2e_tempdir)
cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null || e2e_fatal "install failed"
BASH_FILE=$PREFIX/share/bash-completion/completions/karv
ZSH_FILE=$PREFIX/share/zsh/vendor-completions/_karv
FISH_FILE=$PREFIX/share/fish/vendor_completions.d/karv.fish
for f in "$BASH_FILE" "$ZSH_FILE" "$FISH_FILE"; do expect_file "installed" "$f"; done
[ -f "$BASH_FILE" ] || e2e_finish "completions"
mkdir sub other
touch a.001 a.002 b.txt

SIZES="100K 200K 300K 400K 500K 600K 700K 800K 900K 1024K 1200K 1400K 128000K 230000K"
LETTERS="F 1 2 3 4 5 6 7 8 9 M H A O W"

# offered WORD...: what _karv offers for these words, the last one the word
# completed, sorted and joined by blanks.
offered() {
  bash -c '
    . "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _karv karv "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}"' bash "$BASH_FILE" "$@" | LC_ALL=C sort | paste -sd' '
}

# with PREFIX WORDS...: WORDS each after PREFIX, sorted.
with() {
  local p=$1 w
  shift
  for w in "$@"; do printf '%s\n' "$p$w"; done | LC_ALL=C sort | paste -sd' '
}

# shellcheck disable=SC2086
cases=(
  "--re|karv --re|--recovery= --repair"
  "--te|karv --te|--test"
  "--|karv --|--dos --help --json --list --name= --recovery= --repair --size= --test --verify --version"
  "--ve|karv --ve|--verify --version"
  "--size= split|karv x.bin out --size =|$(with "" $SIZES)"
  "--size=12 split|karv x.bin out --size = 12|1200K 128000K"
  "--size=12 whole|karv x.bin out --size=12|--size=1200K --size=128000K"
  "--size= before the arguments|karv --size = 1|100K 1024K 1200K 128000K 1400K"
  "source|karv a.|a.001 a.002"
  "target: folders only|karv a.001 |other sub"
  "target after a flag|karv --dos a.001 s|sub"
  "target after --size=1M|karv --size = 1M a.001 o|other"
  "target after --test's value|karv --test a.001 x.bin o|other"
  "--test's value|karv --test a.|a.001 a.002"
  "--test= split|karv --test = b|b.txt"
  "--list= whole|karv --list=b|--list=b.txt"
  "option letters|karv a.001 out |$(with - $LETTERS)"
  "option letters after -|karv a.001 out -|$(with - $LETTERS)"
  "a size letter more|karv a.001 out -Cb|$(with -Cb $LETTERS)"
  "no second size letter|karv a.001 out -Ca|"
  "nothing after the option string|karv a.001 out -C |"
  "after -- no option|karv -- --re|"
  "--recovery's value: nothing|karv x out --recovery =|"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name line want <<<"$c"
  read -ra words <<<"$line"
  # A line that ends in a blank completes an empty word.
  [[ $line == *" " ]] && words+=("")
  got=$(offered "${words[@]}")
  [ "$got" = "$want" ] || fail "bash, $name: '$line' offers [$got], want [$want]"
done

# bash-completion loads it from the prefix's share folder by the name alone.
if [ -f /usr/share/bash-completion/bash_completion ]; then
  got=$(XDG_DATA_DIRS=$PREFIX/share bash -c '
    . /usr/share/bash-completion/bash_completion
    __load_completion karv && complete -p karv' 2>&1)
  [ "$got" = "complete -F _karv karv" ] || fail "bash-completion: loaded [$got]"
fi

# A real Tab in an interactive bash: its own split of "--size=", the blank
# left out after "--recovery=".
if command -v tmux >/dev/null; then
  printf '. %q\nPS1="$ "\nbind "set show-all-if-ambiguous on"\nbind "set completion-query-items 0"\n' \
    "$BASH_FILE" >"$E2E_SCRATCH/rc"
  if tmux_start_sized 200 25 bash "bash --noprofile --rcfile $E2E_SCRATCH/rc -i"; then
    wait_for '$' "interactive bash"
    keys -l 'karv --rec'
    keys Tab
    keys -l 'X'
    wait_for '$ karv --recovery=X' "Tab on --rec"
    keys C-u
    keys -l 'karv x.bin out --size=12'
    keys Tab
    wait_for '1200K' "Tab on --size=12"
    on_screen '128000K' || fail "Tab on --size=12: no 128000K"
    tmux_stop
  fi
fi

if command -v fish >/dev/null; then
  fish -n "$FISH_FILE" || fail "fish: syntax"
  fish_offered() {
    fish --no-config -c "source $FISH_FILE; complete -C '$1'" | cut -f1 | LC_ALL=C sort | paste -sd' '
  }
  got=$(fish_offered 'karv --te')
  [ "$got" = "--test" ] || fail "fish: 'karv --te' offers [$got]"
  got=$(fish_offered 'karv x.bin out --size=12')
  [ "$got" = "--size=1200K --size=128000K" ] || fail "fish: '--size=12' offers [$got]"
  got=$(fish_offered 'karv a.001 o')
  [ "$got" = "other/" ] || fail "fish: target offers [$got]"
  got=$(fish_offered 'karv a.001 out -' | tr ' ' '\n' | grep -v -- '^--' | paste -sd' ')
  [ "$got" = "$(with - $LETTERS | tr ' ' '\n' | LC_ALL=C sort | paste -sd' ')" ] ||
    fail "fish: option letters [$got]"
fi

if command -v zsh >/dev/null; then
  zsh -n "$ZSH_FILE" || fail "zsh: syntax"
  head -n 1 "$ZSH_FILE" | grep -qx '#compdef karv' || fail "zsh: no #compdef line"
fi
e2e_finish "completions"
