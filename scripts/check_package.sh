#!/usr/bin/env bash
# Builds the Debian package from an already built folder (default build/test) and checks it: the
# files it lists, the installed programs run from a scratch root, the desktop entry validates,
# and lintian (when installed) finds no error. Usage: check_package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}
# Everything: cpack installs whatever has an install rule.
cmake --build "$build" >/dev/null
rm -f "$build"/pnix_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/pnix_*.deb)
echo "package: $deb"

contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for f in ./usr/bin/pnix ./usr/bin/pnixtool ./usr/bin/regsweep \
    ./usr/share/pnix/Pen/default.pen ./usr/share/pnix/Light/top-left.lit \
    ./usr/share/pnix/Preset/deftexture.tif ./usr/share/pnix/Texture/default.gte \
    ./usr/share/applications/pnix.desktop ./usr/share/mime/packages/pnix.xml \
    ./usr/share/icons/hicolor/scalable/apps/pnix.svg ./usr/share/man/man1/pnix.1.gz \
    ./usr/share/man/man1/pnixtool.1.gz ./usr/share/man/man1/regsweep.1.gz \
    ./usr/share/man/man1/pnix-probe.1.gz \
    ./usr/share/doc/pnix/copyright; do
  if ! grep -qxF "$f" <<<"$contents"; then
    echo "the package lacks $f" >&2
    exit 1
  fi
done
depends=$(dpkg-deb --field "$deb" Depends)
echo "depends: $depends"
for lib in libqt6widgets6 qt6-qpa-plugins; do
  grep -q "$lib" <<<"$depends" || { echo "Depends lacks $lib" >&2; exit 1; }
done

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
"$root/usr/bin/pnixtool" --version
"$root/usr/bin/pnix" --version
"$root/usr/bin/regsweep" --version
"$root/usr/bin/pnixtool" info "$root/usr/share/pnix/Preset/deftexture.tif" | head -3
# The installed program finds its shipped defaults beside itself: a new user gets the shipped pen.
HOME=$root/home XDG_CONFIG_HOME=$root/home/config XDG_DATA_HOME=$root/home/data \
  QT_QPA_PLATFORM=offscreen timeout 20 "$root/usr/bin/pnix" &
pid=$!
for _ in $(seq 50); do
  [[ -f $root/home/data/pnix/Pen/default.pen ]] && break
  sleep 0.2
done
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
cmp "$root/home/data/pnix/Pen/default.pen" "$root/usr/share/pnix/Pen/default.pen"
cmp "$root/home/data/pnix/Texture/default.gte" "$root/usr/share/pnix/Texture/default.gte"

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/pnix.desktop"
fi
if command -v lintian >/dev/null; then
  # Errors fail the check; warnings are listed.
  lintian --tag-display-limit 0 "$deb" 2>/dev/null | tee "$root/lintian.txt" || true
  if grep -q '^E:' "$root/lintian.txt"; then
    echo "lintian found errors" >&2
    exit 1
  fi
fi
echo "package checked"
