# What the Wine tests share: a skip (status 77, which ctest reports as skipped) without the
# Windows build's files or Wine, and a Wine prefix of the test's own.
wine=/usr/lib/wine/wine64

need_windows_build() {  # need_windows_build FILE...
  local needed
  for needed in "$@"; do
    if [[ ! -f $needed ]]; then
      echo "skipped: $needed is missing; build it with: cmake --preset windows &&" \
        "cmake --build --preset windows"
      exit 77
    fi
  done
  if [[ ! -x $wine ]]; then
    echo "skipped: $wine is missing; install it with: apt-get install wine64"
    exit 77
  fi
}

# Wine's state in PREFIX (in the build tree), so nothing touches the user's home; no Mono or Gecko
# prompts on its first start.
use_wine_prefix() {  # use_wine_prefix PREFIX
  WINEPREFIX=$(realpath -m "$1")  # Wine wants an absolute prefix
  export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
}
