#!/usr/bin/env bash
# Installs the Debian packages PNix needs: `deps.sh run` for building and running, `deps.sh test`
# adds the test and benchmark tools. As root it runs apt-get; otherwise it prints the command.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config zlib1g-dev libpng-dev qt6-base-dev libgl-dev fonts-noto-cjk qt6-translations-l10n)
if [[ "${1:-run}" == test ]]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev libtiff-tools imagemagick xauth clang libclang-rt-14-dev xvfb xdotool xclip bc python3 clang-format lintian desktop-file-utils)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them with:  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
