#!/usr/bin/env bash
# Builds the Debian package and checks it the way a fresh Debian 12 machine would meet it.
#
#   scripts/package.sh            build build-deb/vigil_VERSION_ARCH.deb, then check it in a
#                                 clean folder (dpkg -x): the binary runs from there and finds
#                                 its data, the desktop entry and metainfo validate, icons are in
#   scripts/package.sh --chroot   also install it with apt in a fresh Debian 12 chroot
#                                 (debootstrap, a few minutes and ~300 MB) and run it there
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-deb"
chroot=false
[[ "${1:-}" == --chroot ]] && chroot=true

"$root/scripts/setup.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DVIGIL_TESTS=OFF -DVIGIL_BENCHMARKS=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/vigil_*.deb | head -1)
echo "package: $deb"
dpkg-deb --info "$deb" | sed -n 's/^ \(Package\|Version\|Architecture\|Depends\|Installed-Size\):/  &/p'

check=$(mktemp -d)
trap 'rm -rf "$check"' EXIT
dpkg -x "$deb" "$check/root"
id=org.example.vigil_game.Vigil
for f in usr/bin/vigil "usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml" \
         usr/share/vigil/scenes/scene_splash.json; do
    [[ -e "$check/root/$f" ]] || { echo "package: $f is missing" >&2; exit 1; }
done
# The film decoder, in the package's library folder (usr/lib/TRIPLET/vigil under a /usr prefix).
compgen -G "$check/root/usr/lib/*vigil/vigil-ffmpeg.so" >/dev/null || compgen -G "$check/root/usr/lib/*/vigil/vigil-ffmpeg.so" >/dev/null ||
    { echo "package: usr/lib/.../vigil/vigil-ffmpeg.so is missing" >&2; exit 1; }
for size in 16 32 48 64 128 256; do
    [[ -e "$check/root/usr/share/icons/hicolor/${size}x$size/apps/$id.png" ]] || { echo "package: no ${size}px icon" >&2; exit 1; }
done
desktop-file-validate "$check/root/usr/share/applications/$id.desktop"
appstreamcli validate --no-net "$check/root/usr/share/metainfo/$id.metainfo.xml" >/dev/null

# Run from the unpacked folder, away from the source tree and with a home of its own: the data it
# finds must be the package's.
mkdir -p "$check/home"
out=$(cd / && env -i HOME="$check/home" PATH=/usr/bin:/bin "$check/root/usr/bin/vigil" --headless --seconds 2 \
    --log-level debug 2>&1)
grep -q "data folder: $check/root/usr/share/vigil" <<<"$out" || { echo "package: the unpacked game did not use its own data:" >&2; echo "$out" >&2; exit 1; }
# The intro film plays through the package's own film decoder.
if ! grep -q "Playing Video" <<<"$out" || grep -q "film decoder" <<<"$out"; then
    echo "package: the unpacked game did not play its film:" >&2; echo "$out" >&2; exit 1
fi
echo "package: unpacked, validated and ran from $check/root"

if $chroot; then
    target="$build/chroot"
    if [[ ! -x "$target/usr/bin/apt" ]]; then
        command -v debootstrap >/dev/null || apt-get install -y -qq debootstrap
        debootstrap --variant=minbase bookworm "$target" >/dev/null
    fi
    cp "$deb" "$target/tmp/"
    mount -t proc proc "$target/proc" 2>/dev/null || true
    chroot "$target" sh -c "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /tmp/$(basename "$deb") >/dev/null"
    chroot "$target" sh -c "HOME=/tmp/home vigil --headless --seconds 2 --log-level debug 2>&1 | grep 'data folder: /usr/share/vigil'"
    umount "$target/proc" 2>/dev/null || true
    echo "package: installed with apt and ran in a fresh Debian 12 chroot"
fi
