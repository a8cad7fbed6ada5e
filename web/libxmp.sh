#!/bin/bash
# Builds libxmp for the web with emcc, from Debian's source package of the version the
# native build uses, into DIR (DIR/include, DIR/lib/libxmp.a). The source comes through
# apt from the sources the machine already uses, read through a private list directory,
# so the machine's apt configuration and lists stay as they are.
set -euo pipefail
dir=$(realpath -m "$1")
version=$(dpkg-query -W -f='${Version}' libxmp-dev)
stamp="$dir/built-$version"
[ -f "$stamp" ] && exit 0

rm -rf "$dir" && mkdir -p "$dir/apt/parts" "$dir/apt/lists/partial" "$dir/apt/cache/archives/partial" "$dir/src"
# The same archives as the machine's own entries, for source packages.
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && sed -E 's/^Types:.*/Types: deb-src/' "$f" > "$dir/apt/parts/$(basename "$f")"
done
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] && sed -nE 's/^deb[[:space:]]/deb-src /p' "$f" > "$dir/apt/parts/$(basename "$f")"
done
apt=(apt-get -q -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$dir/apt/parts"
     -o Dir::State::Lists="$dir/apt/lists" -o Dir::Cache="$dir/apt/cache")
"${apt[@]}" update >/dev/null
# apt checks the files against the archive's signed index; dpkg-source then warns only
# that the uploader's own signature on the .dsc has no key here to check it with.
(cd "$dir/src" && "${apt[@]}" source --download-only "libxmp=$version" >/dev/null)
dpkg-source -x "$dir"/src/libxmp_*.dsc "$dir/src/libxmp" >/dev/null

cd "$dir/src/libxmp"
emconfigure ./configure --host=wasm32-unknown-emscripten --disable-shared --enable-static CFLAGS="-O2" >"$dir/configure.log" 2>&1
emmake make -j"${JOBS:-4}" lib/libxmp.a >"$dir/make.log" 2>&1
mkdir -p "$dir/include" "$dir/lib"
cp include/xmp.h "$dir/include/"
cp lib/libxmp.a "$dir/lib/"
touch "$stamp"
