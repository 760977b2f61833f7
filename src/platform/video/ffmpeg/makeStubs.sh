#!/bin/sh
# makeStubs.sh OUT_DIR CC LIB...
#
# Debian's FFmpeg libraries (LIB...: libavformat, libavcodec and the rest, as the film decoder
# module links them) name some eighty other libraries they need, for codecs, formats, network
# protocols and hardware our films never use; loading them costs about 18 MB resident while a
# film plays. For each such library this writes a stand-in under OUT_DIR, with the same name and
# the names FFmpeg takes from it, each answering 0 (nothing, no capability: FFmpeg asks a few of
# them what they can do when it first lists its codecs; nothing else ever calls them, since a
# film's format, codecs and protocols are checked against our short lists first). The loader
# puts them in before the module, so FFmpeg starts without the real ones. What the films do use
# (FFmpeg's own libraries, GnuTLS for https, zlib, the C and C++ runtime) is never stood in for.
# Writes nothing for a library it cannot read; the loader then loads the real one.
set -u  # never fails the build: a stand-in that cannot be made is left out
out=$1 cc=$2
shift 2
libs="$*" # FFmpeg's libraries, by path
mkdir -p "$out/network"
rm -f "$out"/*.so* "$out"/network/*.so*

keep='^(libavformat|libavcodec|libavutil|libswscale|libswresample|libgnutls|libz|libc|libm|libdl|libpthread|librt|libstdc\+\+|libgcc_s|ld-linux-x86-64|ld-linux-aarch64|ld-linux-armhf|ld-linux)\.so'

# Every name FFmpeg's libraries take from elsewhere, with the version they ask for (- if none).
wanted=$(for lib in "$@"; do
    readelf --dyn-syms -W "$lib" | awk '$7 == "UND" && $8 != "" {
        n = $8; sub(/ .*/, "", n); v = ""
        if (index(n, "@")) { v = substr(n, index(n, "@") + 1); n = substr(n, 1, index(n, "@") - 1) }
        print n, (v == "" ? "-" : v) }'
done | sort -u)

needed=$(for lib in "$@"; do readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; done | sort -u)
# standIn SONAME DIR: the stand-in for one library FFmpeg names, made in DIR.
standIn() {
    soname=$1 dir=$2
    path=$(for lib in $libs; do ldd "$lib"; done | awk -v s="$soname" '$1 == s && $3 ~ /^\// { print $3; exit }')
    [ -n "$path" ] && [ -r "$path" ] || return
    base="$dir/$soname"
    # What it defines that FFmpeg asks for: name, version, kind, size.
    readelf --dyn-syms -W "$path" | awk '$7 != "UND" && $8 != "" && ($4 == "FUNC" || $4 == "OBJECT" || $4 == "IFUNC") && $5 != "LOCAL" {
        n = $8; v = ""
        sub(/@@/, "@", n)
        if (index(n, "@")) { v = substr(n, index(n, "@") + 1); n = substr(n, 1, index(n, "@") - 1) }
        print n, (v == "" ? "-" : v), $4, $3 }' > "$base.defined"
    # A name defined in several versions is stood in for once, in the version FFmpeg asks for.
    echo "$wanted" | awk 'NR == FNR { want[$1 " " $2] = 1; next }
        (($1 " " $2) in want || ($1 " -") in want) && !seen[$1]++' - "$base.defined" > "$base.syms"
    # The versions FFmpeg's libraries ask of this one, each of which it must define.
    for lib in $libs; do
        readelf -V -W "$lib" | awk -v s="$soname" '/File:/ { f = ($5 == s) } f && /Name:/ { print $3 }'
    done | sort -u > "$base.versions"
    {
        echo "/* A stand-in for $soname: see makeStubs.sh. */"
        awk '$3 == "OBJECT" { printf "__attribute__((visibility(\"default\"))) char %s[%d];\n", $1, ($4 > 0 ? $4 : 1); next }
             { printf "__attribute__((visibility(\"default\"))) long %s(void) { return 0; }\n", $1 }' "$base.syms"
    } > "$base.c"
    [ -s "$base.syms" ] || [ -s "$base.versions" ] || return
    if [ -s "$base.versions" ]; then
        # Names FFmpeg takes without a version go in the first one: any version answers them.
        first=1
        for v in $(cat "$base.versions"); do
            printf '%s {\n  global:\n' "$v"
            awk -v v="$v" -v first=$first '$2 == v || (first && $2 == "-") { printf "    %s;\n", $1 }' "$base.syms"
            [ $first = 1 ] && printf '  local: *;\n'
            printf '};\n'
            first=0
        done > "$base.map"
    else
        { printf '{\n  global:\n'; awk '{ printf "    %s;\n", $1 }' "$base.syms"; printf '  local: *;\n};\n'; } > "$base.map"
    fi
    if ! "$cc" -x c -shared -fPIC -O1 -nostdlib -Wl,-soname,"$soname" -Wl,--version-script="$base.map" -Wl,-z,now \
        -o "$base" "$base.c" 2> "$base.log"; then
        rm -f "$base"
    fi
    rm -f "$base.defined" "$base.syms" "$base.versions" "$base.c" "$base.map" "$base.log"
}

for soname in $needed; do
    if echo "$soname" | grep -Eq "$keep"; then
        # GnuTLS (and the ten libraries it brings) serve films fetched over https only: its
        # stand-in is kept apart, for a decoder that is told its film is a file or in memory.
        echo "$soname" | grep -q '^libgnutls\.so' && standIn "$soname" "$out/network"
        continue
    fi
    standIn "$soname" "$out"
done
exit 0
