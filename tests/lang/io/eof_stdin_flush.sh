# Run by eof_stdin_flush with tl64's path: tl64 prints a line and then asks EOF(0) about its
# standard input, a FIFO that this script writes only after it has read that line. EOF(0) must
# send the printed line out before it waits for input, or both sides wait for ever (the
# time-out then ends the test).
d=$(mktemp -d) && mkfifo "$d/in" || exit 1
timeout 30 "$1" -e "print, 'ready' & print, eof(0) & s = '' & readf, 0, s & print, 'got ', s & print, eof(0)" <"$d/in" 2>/dev/null | {
  exec 3>"$d/in"
  IFS= read -r first
  echo "first: $first"
  echo data >&3
  exec 3>&-
  grep -v '^$'
}
rm -rf "$d"
