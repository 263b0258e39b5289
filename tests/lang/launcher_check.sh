#!/usr/bin/env bash
# Checks one start-up behaviour of the launchers: launcher_check.sh CASE TL64 TL64_GUI.
# Each case runs in a scratch home without a display.
set -uo pipefail
case_name=$1
tl64=$2
tl64_gui=$3
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home
unset DISPLAY WAYLAND_DISPLAY TL_OPTIONS TL_STARTUP VUV_STARTUP

fail() {
  echo "FAILED ($case_name): $*"
  echo "--- stdout"; cat "$home/out"
  echo "--- stderr"; cat "$home/err"
  exit 1
}
# run PROGRAM ARGS...: status in $status, streams in $home/out and $home/err
run() {
  "$@" </dev/null >"$home/out" 2>"$home/err"
  status=$?
}
expect_status() { [[ $status -eq $1 ]] || fail "status $status, expected $1"; }
expect_file() { diff -u <(printf '%s' "$2") "$1" >/dev/null || fail "$1 differs: $(diff <(printf '%s' "$2") "$1")"; }
expect_start() {
  local first
  first=$(head -n 1 "$1")
  [[ $first == "$2"* ]] || fail "$1 begins with '$first', expected '$2'"
}
banner_start=$'\nTamrel Language 0.79.53 (linux amd64 m64)'

case $case_name in
help)
  run "$tl64" -h
  expect_status 0
  expect_file "$home/out" $' -h:          this help\n -v:          show host info\n -cache=N:    sets L1 data cache size to N KByte\n -ncpu=N:     sets # of CPU\'s to N\n\n'
  [[ $(cat "$home/err") == "$banner_start"* ]] || fail "no banner on standard error"
  [[ $(tail -n 2 "$home/err" | head -n 1) == "Type 'help, /lib' for system routines info." ]] || fail "banner end"
  ;;
host_info)
  run "$tl64" -v -ncpu=1 -cache=1000
  expect_status 0
  # the session's end may add a line end
  [[ $(grep -c . "$home/out") -eq 7 ]] || fail "expected 7 lines"
  [[ $(sed -n 1p "$home/out") == "CPU threads:        1" ]] || fail "-ncpu not shown"
  [[ $(sed -n 3p "$home/out") == "L1 cache (data):    256 Kbyte" ]] || fail "-cache not shown"
  grep -q '^CPU speed:          \(unknown\|[0-9]* MHz\)$' "$home/out" || fail "speed line"
  grep -q '^L2 cache:           [0-9]* Kbyte$' "$home/out" || fail "L2 line"
  grep -q '^L3 cache:           [0-9]* Kbyte$' "$home/out" || fail "L3 line"
  grep -q '^Physical memory:    [0-9]* Mbyte$' "$home/out" || fail "memory line"
  grep -q '^Linux version:      [0-9]*\.[0-9]*$' "$home/out" || fail "version line"
  ;;
daemon)
  run "$tl64" -daemon
  expect_status 0
  # nothing but the line end that the session's end writes
  [[ -z $(tr -d '\n' <"$home/out") && ! -s $home/err ]] || fail "-daemon printed something"
  ;;
batch_with_e)
  run "$tl64" -e x y.pro
  expect_status 1
  expect_start "$home/.tl_error" "% Error: internal error: batch file with -e"
  expect_start "$home/err" "% Error: internal error: batch file with -e"
  [[ ! -s $home/out ]] || fail "standard output not empty"
  ;;
exit_status)
  # EXIT ends the process with its STATUS, and nothing after it runs.
  run "$tl64" -e "EXIT, STATUS=3 & PRINT, 'after'"
  expect_status 3
  [[ $(cat "$home/out") != *after* ]] || fail "a statement after EXIT ran"
  run "$tl64" -e "EXIT"
  expect_status 0
  # A given run that an error stopped ends with status 1: -e text, and file arguments.
  run "$tl64" -e "x = nosuch(1)"
  expect_status 1
  run "$tl64" -e "print, 1 +"
  expect_status 1
  run "$tl64" -e "stop"
  expect_status 0
  printf "print, 'one'\nx = nosuch(1)\nprint, 'three'\n" >"$home/halts.pro"
  (cd "$home" && "$tl64" halts.pro </dev/null >"$home/out" 2>"$home/err")
  status=$?
  expect_status 1
  grep -q '^three$' "$home/out" || fail "the file's run did not go on after the error"
  # EXIT, STATUS= still wins after an error; EXIT alone gives 0.
  printf "x = nosuch(1)\nexit, status=4\n" >"$home/exits.pro"
  (cd "$home" && "$tl64" exits.pro </dev/null >"$home/out" 2>"$home/err")
  status=$?
  expect_status 4
  printf "x = nosuch(1)\nexit\n" >"$home/exits.pro"
  (cd "$home" && "$tl64" exits.pro </dev/null >"$home/out" 2>"$home/err")
  status=$?
  expect_status 0
  # A file that does not compile stops the given run as an error does; one that compiles does not.
  printf "print, 'one'\nx = 1 +\nend\n" >"$home/synerr.pro"
  printf "x = 1\nend\n" >"$home/good.pro"
  for command in ".run synerr" ".compile synerr" ".rnew synerr" ".run good synerr"; do
    (cd "$home" && "$tl64" -e "$command" </dev/null >"$home/out" 2>"$home/err")
    status=$?
    expect_status 1
    grep -q 'syntax error' "$home/err" || fail "$command: no report of the syntax error"
  done
  (cd "$home" && "$tl64" -e ".run good" </dev/null >"$home/out" 2>"$home/err")
  status=$?
  expect_status 0
  printf ".compile synerr\nprint, 'after'\n" >"$home/compiles.pro"
  (cd "$home" && "$tl64" compiles.pro </dev/null >"$home/out" 2>"$home/err")
  status=$?
  expect_status 1
  grep -q '^after$' "$home/out" || fail "the file's run did not go on after the compile error"
  # Piped input keeps its status.
  printf "x = nosuch(1)\n" | "$tl64" >"$home/out" 2>"$home/err"
  status=$?
  expect_status 0
  (cd "$home" && printf ".run synerr\n" | "$tl64" >"$home/out" 2>"$home/err")
  status=$?
  expect_status 0
  ;;
continued_end)
  # A statement continued with $ to the end of the -e text names its last line.
  run "$tl64" -e 'x = 1 & print, 1 +$'
  expect_status 1
  [[ $(tail -n 1 "$home/err") == "  At :1" ]] || fail "the report names another line"
  run "$tl64" -e $'x = 1\nprint, 1 +$\n  2 +$'
  expect_status 1
  [[ $(tail -n 1 "$home/err") == "  At :3" ]] || fail "the report names another line"
  ;;
unnamed_input_errors)
  # Typed lines and -e texts have no name: their errors name no place.
  printf '.continue\n.step x\nprint, 1\n' | "$tl64" >"$home/out" 2>"$home/err"
  status=$?
  expect_status 0
  [[ $(grep '^%' "$home/err") == $'% Error: illegal CONTINUE\n% Error: invalid conversion: x' ]] ||
    fail "unexpected error lines"
  grep -q '^ *1$' "$home/out" || fail "the session did not go on"
  run "$tl64" -e '.continue'
  expect_status 1
  [[ $(grep '^%' "$home/err") == '% Error: illegal CONTINUE' ]] || fail "unexpected error line"
  ;;
command_line_args)
  # -arg adds one word each time, -args every word after it; the text is split at blanks.
  run "$tl64" -e "print, command_line_args(count=n), n" -arg a -arg 'b c' -args d -e
  expect_status 0
  expect_file "$home/out" $'a b c d -e\n           5\n\n'
  run "$tl64" -e "print, '[' + command_line_args(count=n) + ']', n"
  expect_file "$home/out" $'[]           0\n\n'
  ;;
bad_option)
  run "$tl64" -x
  expect_status 1
  expect_file "$home/.tl_error" $'% Error: invalid option: -x\n'
  expect_file "$home/err" $'% Error: invalid option: -x\n'
  ;;
gui_no_display)
  run "$tl64_gui"
  expect_status 1
  expect_file "$home/out" $'% Error: can not open display: neither DISPLAY nor WAYLAND_DISPLAY is set\n'
  ;;
gui_display_unreachable)
  DISPLAY=:99 run "$tl64_gui"
  expect_status 1
  expect_file "$home/out" $'% Error: can not open display: :99\n'
  ;;
gui_daemon)
  run "$tl64_gui" -daemon
  expect_status 1
  expect_start "$home/.tl_error" "% Error: internal error:"
  ;;
piped_input)
  printf 'print, 1+2\n' | "$tl64" >"$home/out" 2>"$home/err"
  status=$?
  expect_status 0
  grep -q '^ *3$' "$home/out" || fail "the piped statement did not run"
  ! grep -q 'TL>' "$home/out" "$home/err" || fail "a prompt was shown for piped input"
  [[ ! -e $home/.tl_history ]] || fail "piped lines went into the history"
  ;;
piped_caret)
  # Syntax errors in piped lines are reported as a batch file's are: the offending line, and the
  # caret under the offending character with no prompt's width in front (session/caret_columns).
  dir=$(cd "$(dirname "$0")/session" && pwd -P)
  banner=$("$tl64" -h 2>&1 >/dev/null)
  (cd "$dir" && "$tl64" <caret_columns.pro) >"$home/out" 2>&1
  status=$?
  expect_status 0
  actual=$(cat "$home/out")
  actual=${actual#"$banner"}
  actual=${actual#$'\n\n'}
  expected=$(sed "s|^  At <dir>/caret_columns.pro:|  At :|" "$dir/caret_columns.out")
  [[ $actual == "$expected" ]] || fail "piped report differs: $(diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual"))"
  # A -e text is reported the same way (a continued statement's lines are no text of their own).
  while IFS= read -r line; do
    [[ $line == \;* || $line == r\ =* || $line == .* || $line == print,\ \'end\' ]] && continue
    [[ $line == *\$ || $line == \ * ]] && continue
    run "$tl64" -e "$line"
    shown=$(tail -n 4 "$home/err" | head -n 2)
    want=$(grep -a -A 1 -F -x -- "$line" "$dir/caret_columns.out" | head -n 2)
    [[ $shown == "$want" ]] || fail "-e '$line' shows '$shown', not '$want'"
  done <"$dir/caret_columns.pro"
  ;;
piped_function_result)
  # Piped lines run as typed at the prompt: a function that returns a variable gives a value of
  # its own there too, as in the batch run of the same file (executor/function_result_value).
  dir=$(cd "$(dirname "$0")/executor" && pwd -P)
  banner=$("$tl64" -h 2>&1 >/dev/null)
  (cd "$dir" && "$tl64" <function_result_value.pro) >"$home/out" 2>&1
  status=$?
  expect_status 0
  actual=$(cat "$home/out")
  actual=${actual#"$banner"}
  actual=${actual#$'\n\n'}
  expected=$(cat "$dir/function_result_value.out")
  [[ $actual == "$expected" ]] || fail "piped run differs: $(diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual"))"
  ;;
piped_unfinished)
  # A message after output left unfinished (ended with $) starts a line of its own: the report of
  # a piped line repeats the line there, with the caret under the offending character; EXECUTE's
  # report too. Output that is no message goes on where the unfinished output ends.
  banner=$("$tl64" -h 2>&1 >/dev/null)
  printf '%s\n' "print, 'frag', format='(A,\$)'" 'x = (1 +* 2)' \
    "print, 'frag', format='(A,\$)' & r = execute('y = (1 +* 2)')" \
    "print, 'frag', format='(A,\$)' & printf, -2, 'tail'" | "$tl64" >"$home/out" 2>&1
  status=$?
  expect_status 0
  actual=$(cat "$home/out")
  actual=${actual#"$banner"}
  actual=${actual#$'\n\n'}
  expected=$'frag\nx = (1 +* 2)\n          ^\n% Error: syntax error (syntax error)\n  At :2\n'
  expected+=$'frag\ny = (1 +* 2)\n          ^\n% Error: syntax error (syntax error)\n  At :1\nfragtail'
  [[ $actual == "$expected" ]] || fail "piped report differs: $(diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual"))"
  ;;
journal_file_limit)
  # A journal that can no longer be written (here past the file-size limit; a full disk fails the
  # same way) is closed with one warning naming its file: !JOURNAL is 0, and the statement whose
  # output it was copying and the session go on, whether the lines come piped, from a batch file
  # or in a -e text. The limit's signal does not end the process.
  printf "journal, 'j.pro'\n" >"$home/lines.pro"
  for i in $(seq 100); do printf "print, 'line %d of the output to journal'\n" "$i"; done >>"$home/lines.pro"
  printf "print, 'journal ' + strtrim(!journal, 2)\nprint, 'END'\n" >>"$home/lines.pro"
  { cat "$home/lines.pro"; echo exit; } >"$home/batch.pro"
  text="journal, 'j.pro' & for i = 1, 100 do print, 'line ' + strtrim(i, 2) + ' of the output to journal'"
  text+=" & print, 'journal ' + strtrim(!journal, 2) & print, 'END'"
  program=$(realpath "$tl64")
  : >"$home/err"
  for road in piped batch text; do
    rm -f "$home/j.pro"
    case $road in
    piped) (cd "$home" && bash -c 'ulimit -f 2; exec "$0"' "$program" <lines.pro 2>&1 | cat >out; exit "${PIPESTATUS[0]}") ;;
    batch) (cd "$home" && bash -c 'ulimit -f 2; exec "$0" batch.pro' "$program" </dev/null 2>&1 | cat >out; exit "${PIPESTATUS[0]}") ;;
    text) (cd "$home" && bash -c 'ulimit -f 2; exec "$0" -e "$1"' "$program" "$text" </dev/null 2>&1 | cat >out; exit "${PIPESTATUS[0]}") ;;
    esac
    status=$?
    expect_status 0
    [[ $(grep -c '^% Warning: can not write journal file j.pro, journal closed$' "$home/out") -eq 1 ]] ||
      fail "$road: not one warning naming the journal"
    [[ $(grep -c '^line [0-9]* of the output to journal$' "$home/out") -eq 100 ]] || fail "$road: output lost"
    grep -q '^journal 0$' "$home/out" || fail "$road: !JOURNAL is not 0"
    grep -q '^END$' "$home/out" || fail "$road: the session did not go on"
    ! grep -q 'Error' "$home/out" || fail "$road: an error was raised"
    [[ $(head -c 18 "$home/j.pro") == '; Tamrel Language ' && $(stat -c %s "$home/j.pro") -le 2048 ]] ||
      fail "$road: the journal file is not the one cut at the limit"
  done
  ;;
doc_library_prompt)
  # DOC_LIBRARY without a name reads the name from the next input line.
  (cd "$(dirname "$0")/system" && printf 'doc_library\nsys_documented\nprint, 7\n' | "$tl64") >"$home/out" 2>&1
  status=$?
  expect_status 0
  grep -q '^----- Documentation for ./sys_documented.pro$' "$home/out" || fail "no documentation for the name read"
  grep -q '^ *7$' "$home/out" || fail "the line after the name did not run"
  ;;
interrupt_loops)
  # Ctrl+C stops loops whose bodies hold no statement start, and the next statement runs. Each
  # loop counts, so the count shows that the loop itself was running when the key came.
  fifo=$home/in
  mkfifo "$fifo"
  "$tl64" <"$fifo" >"$home/out" 2>"$home/err" &
  pid=$!
  exec 3>"$fifo"
  wait_for() {  # wait_for COUNT TEXT: until the output holds COUNT lines with TEXT
    for _ in $(seq 600); do
      [[ $(cat "$home/out" "$home/err" | grep -c -- "$2") -ge $1 ]] && return 0
      sleep 0.1
    done
    fail "timed out waiting for '$2'"
  }
  # The interrupt handler is in place before the first line is read. Until the shell's child has
  # become tl64, the mask is the shell's own.
  for _ in $(seq 600); do
    [[ $(readlink "/proc/$pid/exe") == "$(realpath "$tl64")" ]] &&
      (( 0x$(awk '/^SigCgt/ {print $2}' "/proc/$pid/status") & 2 )) && break
    sleep 0.1
  done
  n=0
  # The last loop spends its time in array kernels (an allocation and a multiplication of a
  # million elements each pass): the statement after the kernel still sees the interrupt.
  for loop in 'for i = 0L, 2000000000L do x = i' 'i = 0L & while 1 do i = i + 1' \
              'i = 0L & repeat i = i + 1 until 0' \
              'for i = 1L, 2000000000L do x = findgen(1000000) * 2.0'; do
    n=$((n + 1))
    echo "$loop" >&3
    sleep 1
    kill -INT "$pid"
    wait_for "$n" 'User interrupt in \$MAIN\$'
    echo "print, 'after$n', i gt 0" >&3
    wait_for 1 "after$n   1"
  done
  exec 3>&-
  wait "$pid"
  status=$?
  expect_status 0
  ;;
call_depth)
  # TL_CALL_DEPTH bounds a runaway recursion; the session goes on after the error.
  printf 'function rec, n\n  return, rec(n + 1)\nend\n' >"$home/rec.pro"
  printf "x = rec(0)\nprint, 'after'\n" >"$home/main.pro"
  (cd "$home" && TL_CALL_DEPTH=50 "$tl64" main.pro </dev/null >"$home/out" 2>"$home/err")
  status=$?
  # The error stopped a statement of the file: status 1.
  expect_status 1
  grep -q '^% Error: operation failed: routine calls nested too deeply$' "$home/err" || fail "no depth error"
  # 50 frames above $MAIN$: the running statement's own and 49 of REC.
  [[ $(grep -c 'REC  *2 ' "$home/err") -eq 49 ]] || fail "expected 49 REC frames in the traceback"
  grep -q '^after$' "$home/out" || fail "the session did not go on"
  # A setting that is no positive count keeps the default.
  (cd "$home" && TL_CALL_DEPTH=-3 "$tl64" main.pro </dev/null >"$home/out" 2>"$home/err")
  [[ $(grep -c 'REC  *2 ' "$home/err") -eq 99999 ]] || fail "expected the default depth"
  ;;
rpath)
  for program in "$tl64" "$tl64_gui"; do
    readelf -d "$program" | grep -q 'R.*PATH.*\[\$ORIGIN/\.\./lib\]' || fail "$program has no \$ORIGIN/../lib search path"
  done
  ;;
*)
  echo "unknown case $case_name"
  exit 2
  ;;
esac
