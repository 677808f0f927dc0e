#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the app need. Idempotent and quick when
# everything is already there; as root it runs apt-get, otherwise it prints the command and stops.
set -euo pipefail

packages=(
  g++ pkg-config git ca-certificates qt6-base-dev qt6-declarative-dev qml6-module-qtquick
  qml6-module-qtquick-controls qml6-module-qtquick-templates qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-dialogs qml6-module-qtquick-shapes
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript qml6-module-qttest
  qml6-module-qt-labs-settings qml6-module-qt-labs-folderlistmodel
  qt6-xdgdesktopportal-platformtheme
  qt6-image-formats-plugins  # pictures in WebP, TIFF, TGA and other formats
  qt6-translations-l10n  # the toolkit's own texts in Hungarian
  qt6-multimedia-dev qml6-module-qtmultimedia qcoro-qt6-dev libsecret-1-dev gnome-keyring dbus
  libssl-dev libargon2-dev libsodium-dev nlohmann-json3-dev libcurl4-openssl-dev
  liburiparser-dev libcpp-httplib-dev libsqlite3-dev fonts-material-design-icons-iconfont fonts-roboto xvfb xauth libgtest-dev
  libbenchmark-dev libzxing-dev ninja-build cmake clang libclang-rt-14-dev lld clang-format clang-tidy locales jq
  python3-cryptography python3-argon2  # tools/open-export.py and the export test fixtures
  chromium chromium-driver  # the browser test drives the dev server's demo pages headless
  curl  # ./zelvio run asks whatever holds the dev server's port whether it is this build's server
  desktop-file-utils appstream libxml2-utils polkitd file xdg-utils dpkg-dev  # the install tests' validators, cpack's shlibdeps
)

missing=()
installed=$(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null || true)
for p in "${packages[@]}"; do
  grep -q "^$p ii" <<<"$installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi

echo "bootstrap: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
