#!/usr/bin/env bash
# `cmake --install` into a scratch prefix: every desktop file in its place and accepted by the desktop's own
# validators, the programs they start installed and runnable.
#   installed_files_test.sh CMAKE BUILD_DIR VERSION SCREENSHOTS_SOURCE POLICY_DTD
set -uo pipefail
cmake=$1 build=$2 version=$3 screenshots=$4 policy_dtd=$5
# shellcheck source=scratch.sh
source "$(dirname "${BASH_SOURCE[0]}")/scratch.sh"
prefix=$scratch/prefix
install_into "$cmake" "$build" "$prefix"
share=$prefix/share
desktop=$share/applications/app.vesk.zelvio.desktop
service=$share/dbus-1/services/app.vesk.zelvio.service
metainfo=$share/metainfo/app.vesk.zelvio.metainfo.xml
policy=$share/polkit-1/actions/app.vesk.zelvio.policy

for program in zelvio-app zelvio-cli; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
done
"$prefix/bin/zelvio-cli" --help >/dev/null || fail "the installed zelvio-cli does not run"

# Hints are advice; errors and warnings fail.
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
grep -E ': (error|warning): ' <<<"$out" && fail "desktop-file-validate warns"
out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $out"

# A key's value in the desktop entry or the D-Bus service file.
key() { sed -n "s/^$2=//p" "$1"; }
[ "$(key "$desktop" Exec)" = "$prefix/bin/zelvio-app %u" ] || fail "desktop Exec: $(key "$desktop" Exec)"
[ "$(key "$desktop" MimeType)" = "x-scheme-handler/zelvio;" ] || fail "desktop MimeType: $(key "$desktop" MimeType)"
[ "$(key "$desktop" DBusActivatable)" = true ] || fail "the desktop entry is not D-Bus activatable"
[ "$(key "$desktop" StartupWMClass)" = app.vesk.zelvio ] || fail "StartupWMClass: $(key "$desktop" StartupWMClass)"
[ "$(head -n 1 "$service")" = "[D-BUS Service]" ] || fail "the service file has no [D-BUS Service] group"
[ "$(key "$service" Name)" = app.vesk.zelvio ] || fail "service Name: $(key "$service" Name)"
[ "$(key "$service" Exec)" = "$prefix/bin/zelvio-app" ] || fail "service Exec: $(key "$service" Exec)"

# The icon theme's sizes, each as large as its folder says, and the scalable one.
for size in 16 24 32 48 64 128 256 512; do
  icon=$share/icons/hicolor/${size}x${size}/apps/app.vesk.zelvio.png
  file -b "$icon" | grep -q "^PNG image data, $size x $size," || fail "icon $size: $(file -b "$icon")"
done
svg=$share/icons/hicolor/scalable/apps/app.vesk.zelvio.svg
[ "$(xmllint --xpath 'local-name(/*)' "$svg" 2>&1)" = svg ] || fail "the scalable icon is no SVG"

# The metainfo: this build's version, and screenshots that ./zelvio screens renders.
xpath() { xmllint --xpath "$1" "$2" 2>/dev/null; }
[ "$(xpath 'string(//release/@version)' "$metainfo")" = "$version" ] || fail "metainfo release is not $version"
[ "$(xpath 'string(//provides/mediatype)' "$metainfo")" = x-scheme-handler/zelvio ] || fail "metainfo provides no scheme"
shots=$(xpath '//screenshot/image/text()' "$metainfo")
[ -n "$shots" ] || fail "metainfo has no screenshots"
for url in $shots; do
  name=$(basename "$url" .png)
  [[ $url == https://* ]] || fail "screenshot $url is not https"
  grep -qF ".name = \"$name\"" "$screenshots" || fail "screenshot $name is not a shot of ./zelvio screens"
done

# The polkit action, valid against polkit's DTD, asking the user for their own password in every session.
xmllint --noout --dtdvalid "$policy_dtd" "$policy" || fail "the policy does not follow polkit's DTD"
action='//action[@id="app.vesk.zelvio.unlock"]'
[ "$(xpath "string($action/message)" "$policy")" = "Unlock your Zelvio codes" ] || fail "the policy's message"
for when in allow_any allow_inactive allow_active; do
  [ "$(xpath "string($action/defaults/$when)" "$policy")" = auth_self ] || fail "the policy's $when is not auth_self"
done

[ "$failures" -eq 0 ] || exit 1
echo "installed files: ok"
