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

# For scripts that drive the program itself: builds pnix and pnixtool, checks the tools, and runs
# the calling script again inside a 1024 x 768 virtual X display ("$0" is the caller's name).
# Inside, makes the scratch home with its settings folder.
#   start_in_xvfb "$@"
start_in_xvfb() {
  if [[ -z ${PNIX_IN_XVFB:-} ]]; then
    build_targets --keep-config pnix pnixtool
    for tool in xvfb-run xdotool import convert; do
      command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/deps.sh test" >&2; exit 1; }
    done
    exec xvfb-run -a -s "-screen 0 1024x768x24" env PNIX_IN_XVFB=1 "$0" "$@"
  fi
  scratch_home
  mkdir -p "$XDG_CONFIG_HOME/ZOFIR"
  unset QT_QPA_PLATFORM
}

# Settings for a main window over the whole screen with the tool windows hidden, so that a
# picture shows the canvas whole.
canvas_only_settings() {
  cat >"$XDG_CONFIG_HOME/ZOFIR/pnix.conf" <<CONF
[Settings]
RegVersion="4"
CenterViewMode=dword:1
[MainFrame]
Maximized=dword:0
Left=dword:0
Top=dword:0
Right=dword:1024
Bottom=dword:768
[PageMan]
CONF
  local i
  for i in 0 1 2 3 4 5 6 7 8 9 10; do echo "Visible$i=dword:0" >>"$XDG_CONFIG_HOME/ZOFIR/pnix.conf"; done
}
