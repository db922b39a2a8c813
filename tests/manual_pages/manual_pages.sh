#!/usr/bin/env bash
# Checks the manual pages against what they describe:
#
#   manual_pages.sh help PLAYER PAGE   every command that `PLAYER --help` lists has a subsection
#                                      of PAGE (`.SS COMMAND ...`); every option in
#                                      `PLAYER COMMAND --help` is named in that subsection, and
#                                      every option of `PLAYER --help` itself in PAGE's OPTIONS
#   manual_pages.sh output PLAYER PAGE every line that `PLAYER COMMAND --help` lists under
#                                      "output" is in that command's subsection of PAGE, word
#                                      for word as groff formats the page
#   manual_pages.sh options PROGRAM PAGE
#                                      for a program without commands: every option of
#                                      `PROGRAM --help` is named in PAGE's OPTIONS, and every
#                                      event its "Events:" paragraph names has an item of PAGE's
#                                      EVENTS section
#   manual_pages.sh bridge PROGRAM PAGE
#                                      the same for a program without events: every option of
#                                      `PROGRAM --help` is named in PAGE's OPTIONS, and every
#                                      line of its help fits 80 columns
#   manual_pages.sh render PAGE...     groff formats each page with every warning on and has
#                                      nothing to say
#
# So the page and the program's own help cannot drift apart: a command, an option or an output
# line added to the program and not to the page fails here, and so does one that changed.
set -euo pipefail

fail() {
  printf 'FAIL: %s\n' "$*" >&2
  exit 1
}

# options TEXT: the long and short option names in a help text, one a line, such as --count, -V.
options() {
  grep -oE -- '(^|[^[:alnum:]-])--?[[:alpha:]][[:alnum:]-]*' <<<"$1" |
    sed -E 's/^[^-]*//' | grep -vxE -- '-[[:alpha:]][[:alnum:]-]+' | sort -u || true
}

# named OPTION TEXT: OPTION appears in TEXT as a word of its own.
named() {
  grep -qE -- "(^|[^[:alnum:]-])$1([^[:alnum:]-]|\$)" <<<"$2"
}

# commands PLAYER: the commands that `PLAYER --help` lists, one a line.
commands() {
  local overview
  overview=$("$1" --help) || fail "$1 --help failed"
  awk '/^commands:$/ { listed = 1; next } listed && /^$/ { exit }
       listed && /^  [a-z]/ { print $1 }' <<<"$overview"
}

check_help() {
  local player=$1 page=$2
  # The page's text as a reader sees the words: fonts switched, minus signs and zero-width
  # marks written as roff writes them.
  local text
  text=$(sed -E 's/\\f[BIRP]//g; s/\\-/-/g; s/\\&//g; s/\\c$//' "$page")
  local overview
  overview=$("$player" --help) || fail "$player --help failed"
  within_columns "$player" "$overview"
  local commands
  commands=$(commands "$player")
  [[ -n $commands ]] || fail "no commands found in the output of $player --help"

  # The program's own options: named in the page's OPTIONS section.
  local section option missing=()
  section=$(awk '/^\.SH / { on = ($2 == "OPTIONS") } on' <<<"$text")
  [[ -n $section ]] || fail "$page has no OPTIONS section"
  for option in $(options "$overview"); do
    named "$option" "$section" || missing+=("$option (of $player itself)")
  done

  local command help count=0
  for command in $commands; do
    help=$("$player" "$command" --help) || fail "$player $command --help failed"
    within_columns "$player $command" "$help"
    # The command's subsection: from its .SS line to the next .SS or .SH.
    section=$(awk -v command="$command" '/^\.S[SH] / { on = ($1 == ".SS" && $2 == command) } on' \
      <<<"$text")
    if [[ -z $section ]]; then
      missing+=("the command $command (no '.SS $command' subsection)")
      continue
    fi
    for option in $(options "$help"); do
      [[ $option == --help ]] && continue  # every command's, described once under OPTIONS
      named "$option" "$section" || missing+=("$option of $command")
      count=$((count + 1))
    done
  done
  ((${#missing[@]} == 0)) || fail "$page does not describe: $(printf '\n  %s' "${missing[@]}")"
  echo "$page describes the $(wc -w <<<"$commands") commands and $count options of $player"
}

# output_lines HELP: the lines a command's help lists under "output" (in each paragraph that
# begins with that word), one a line, each as the help gives it before the gap (three spaces or
# more) that sets off what it means. An item that ends in a comma goes on in the next, deeper
# indented line; other deeper lines, and notes in parentheses, tell about it and are not part of
# it.
output_lines() {
  awk '
    function flush() { if (item != "") print item; item = "" }
    function head(text) { sub(/^ +/, "", text); sub(/   .*/, "", text); sub(/ +$/, "", text)
                          return text }
    /^output/ { on = 1; next }
    !on { next }
    /^$/ { flush(); on = 0; next }
    /^  [^ ]/ { flush(); item = head($0); next }
    item ~ /,$/ && !/^ +\(/ { item = item " " head($0); next }
    END { flush() }' <<<"$1"
}

# squeezed: standard input on one line, every run of white space one space; a line that ends in
# a hyphen joins the next without one (groff may break after a hyphen).
squeezed() {
  awk '{ sub(/^ +/, ""); sub(/ +$/, ""); if ($0 == "") next
         text = text (text == "" || text ~ /-$/ ? "" : " ") $0 }
       END { gsub(/ +/, " ", text); print text }'
}

check_output() {
  local player=$1 page=$2
  local formatted
  # The page as a terminal shows it, without bold and underlining.
  formatted=$(groff -man -Tascii -P-c -P-b -P-u "$page" 2>/dev/null) || fail "groff failed on $page"
  local command help lines line section missing=() count=0
  for command in $(commands "$player"); do
    help=$("$player" "$command" --help) || fail "$player $command --help failed"
    lines=$(output_lines "$help")
    [[ -n $lines ]] || continue
    # The command's subsection: its heading, indented by three, up to the next heading.
    section=$(awk -v command="$command" '
      /^[^ ]/ || /^   [^ ]/ { on = ($1 == command && /^   [^ ]/) }
      on' <<<"$formatted" | squeezed)
    [[ -n $section ]] || { missing+=("the command $command (no subsection)"); continue; }
    while IFS= read -r line; do
      count=$((count + 1))
      [[ $section == *"$(squeezed <<<"$line")"* ]] || missing+=("$command: $line")
    done <<<"$lines"
  done
  ((count > 0)) || fail "no output lines found in the help of $player's commands"
  ((${#missing[@]} == 0)) || fail "$page does not give these output lines: $(printf '\n  %s' "${missing[@]}")"
  echo "$page gives the $count output lines of $player's commands"
}

# within_columns PROGRAM HELP: every line of the help fits 80 columns.
within_columns() {
  local wide
  wide=$(awk 'length($0) > 80' <<<"$2")
  [[ -z $wide ]] || fail "$1 --help has lines wider than 80 columns:
$wide"
}

check_options() {
  local program=$1 page=$2 events=${3:-events}
  local text help
  text=$(sed -E 's/\\f[BIRP]//g; s/\\-/-/g; s/\\&//g; s/\\c$//' "$page")
  help=$("$program" --help) || fail "$program --help failed"
  local section option missing=() count=0
  section=$(awk '/^\.SH / { on = ($2 == "OPTIONS") } on' <<<"$text")
  [[ -n $section ]] || fail "$page has no OPTIONS section"
  for option in $(options "$help"); do
    named "$option" "$section" || missing+=("$option")
    count=$((count + 1))
  done
  ((count > 0)) || fail "no options found in the output of $program --help"
  within_columns "$program" "$help"
  if [[ $events == none ]]; then
    ((${#missing[@]} == 0)) || fail "$page does not describe: $(printf '\n  %s' "${missing[@]}")"
    echo "$page describes the $count options of $program, whose help fits 80 columns"
    return
  fi
  # The events: the words of the help's paragraph from "Events:" to its first full stop.
  local events event listed=0
  events=$(awk '/^Events:/ { on = 1 } on { print } on && /\./ { exit }' <<<"$help" |
    sed -E 's/^Events://; s/\..*//' | tr ',' '\n' | tr -d ' ')
  [[ -n $events ]] || fail "no events found in the output of $program --help"
  section=$(awk '/^\.SH / { on = ($2 == "EVENTS") } on' <<<"$text")
  [[ -n $section ]] || fail "$page has no EVENTS section"
  for event in $events; do
    # Each event an item of its own: ".TP" and then a line that begins with its name.
    awk -v event="$event" 'previous == ".TP" && $1 == ".B" && $2 == event { found = 1 }
                           { previous = $1 } END { exit !found }' <<<"$section" ||
      missing+=("the event $event")
    listed=$((listed + 1))
  done
  ((${#missing[@]} == 0)) || fail "$page does not describe: $(printf '\n  %s' "${missing[@]}")"
  echo "$page describes the $count options and $listed events of $program"
}

check_render() {
  local page warnings
  for page in "$@"; do
    warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff failed on $page: $warnings"
    [[ -z $warnings ]] || fail "groff warns about $page:
$warnings"
    echo "$page renders without a warning"
  done
}

case ${1:-} in
  help) (($# == 3)) || fail "usage: $0 help PLAYER PAGE"; check_help "$2" "$3" ;;
  output) (($# == 3)) || fail "usage: $0 output PLAYER PAGE"; check_output "$2" "$3" ;;
  options) (($# == 3)) || fail "usage: $0 options PROGRAM PAGE"; check_options "$2" "$3" ;;
  bridge) (($# == 3)) || fail "usage: $0 bridge PROGRAM PAGE"; check_options "$2" "$3" none ;;
  render) (($# >= 2)) || fail "usage: $0 render PAGE..."; shift; check_render "$@" ;;
  *) fail "usage: $0 help PLAYER PAGE | output PLAYER PAGE | options PROGRAM PAGE | bridge PROGRAM PAGE | render PAGE..." ;;
esac
