# What the shell tests share: failures counted and shown, and commands and files checked.
# Source it after making the scratch folder $T (run keeps a command's output there); a test ends
# by exiting with a failure when `failures` is not 0. With FRAME set (the bytes of one frame),
# `same` also names the frame of the first differing byte.

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
run() {  # a command whose failure is a test failure, with its output shown
  if ! "$@" >"$T/log" 2>&1; then
    cat "$T/log"
    fail "$*"
    return 1
  fi
}
same() {  # same A B WHAT
  if [[ ! -s $1 || ! -s $2 ]]; then
    fail "$3: an output is missing or empty"
  elif ! cmp -s "$1" "$2"; then
    local where=""
    if [[ -n ${FRAME:-} ]]; then
      local first
      first=$(cmp "$1" "$2" | awk '{print $5}' | tr -d ,) || true
      where=" (first at byte $first, frame $(((${first:-1} - 1) / FRAME)))"
    fi
    fail "$3: $(basename "$1") and $(basename "$2") differ$where"
  fi
}
