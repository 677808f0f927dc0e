#!/usr/bin/env bash
# cpack -G DEB from the build tree into a scratch folder: the package's name, version and declared dependencies,
# and its files under /usr with the paths of an install there.
#   deb_package_test.sh CPACK BUILD_DIR VERSION
set -uo pipefail
cpack=$1 build=$2 version=$3
# shellcheck source=scratch.sh
source "$(dirname "${BASH_SOURCE[0]}")/scratch.sh"

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; exit 1; }
debs=("$scratch"/zelvio_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "FAIL: cpack made no single zelvio_*.deb: ${debs[*]}" >&2
  exit 1
fi
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zelvio ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
# The shared libraries dpkg-shlibdeps found and the QML modules it cannot see.
depends=$(field Depends)
for package in libqt6quick6 libqt6multimedia6 libsecret-1-0 libssl3 libsodium23 qml6-module-qtquick-controls \
  qml6-module-qtquick-templates qml6-module-qtmultimedia; do
  grep -qE "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done
grep -q gnome-keyring <<<"$(field Recommends)" || fail "Recommends no Secret Service: $(field Recommends)"

dpkg-deb -c "$deb" | awk '{print $NF}' >"$scratch/files"
for path in ./usr/bin/zelvio-app ./usr/bin/zelvio-cli ./usr/share/applications/app.vesk.zelvio.desktop \
  ./usr/share/dbus-1/services/app.vesk.zelvio.service ./usr/share/metainfo/app.vesk.zelvio.metainfo.xml \
  ./usr/share/polkit-1/actions/app.vesk.zelvio.policy ./usr/share/icons/hicolor/48x48/apps/app.vesk.zelvio.png \
  ./usr/share/icons/hicolor/scalable/apps/app.vesk.zelvio.svg; do
  grep -qxF "$path" "$scratch/files" || fail "the package lacks $path"
done
dpkg-deb -x "$deb" "$scratch/root"
grep -qx 'Exec=/usr/bin/zelvio-app' "$scratch/root/usr/share/dbus-1/services/app.vesk.zelvio.service" ||
  fail "the packaged service does not start /usr/bin/zelvio-app"
grep -qx 'Exec=/usr/bin/zelvio-app %u' "$scratch/root/usr/share/applications/app.vesk.zelvio.desktop" ||
  fail "the packaged desktop entry does not start /usr/bin/zelvio-app"

[ "$failures" -eq 0 ] || exit 1
echo "deb package: ok"
