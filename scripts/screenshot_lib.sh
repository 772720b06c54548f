# Shared by the screenshot scripts (sourced, with $build set).

# Configures $build as Debug and builds the targets given. With --keep-config an existing build
# (build/release from scripts/run.sh, say) keeps its configuration. Other people build on this
# machine too: the shared build lock is held when flock is there.
build_targets() {
  local keep=0
  [[ ${1:-} == --keep-config ]] && { keep=1; shift; }
  configure_and_build() {
    [[ $keep -eq 1 && -f $build/CMakeCache.txt ]] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
    ninja -C "$build" -j2 "$@"
  }
  if command -v flock >/dev/null; then
    (flock 9 && configure_and_build "$@") 9>/tmp/pnix-build.lock
  else
    configure_and_build "$@"
  fi
}

# A scratch home, removed on exit: settings and program folders never touch the user's.
scratch_home() {
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data
  mkdir -p "$HOME"
}

# Japanese texts need a CJK font; without one they show as boxes.
warn_without_japanese_font() {
  if ! fc-list :lang=ja 2>/dev/null | grep -q .; then
    echo "warning: no Japanese font installed (apt-get install fonts-noto-cjk); texts will show as boxes" >&2
  fi
}
