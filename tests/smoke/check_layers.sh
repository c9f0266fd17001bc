#!/usr/bin/env bash
# The layer check passes on the source tree as this build compiled it, and
# names every forbidden dependency of its fixture tree, and only those: each
# spelling of an include the compiler resolves (quoted, relative, a macro, a
# symbolic link to a higher folder), a lower header read only by a higher
# folder, each symbol an object needs from a folder it may not use (a global
# declared extern, a function of the shell, a weak reference, a weak copy the
# shell's definition overrides, a function of main.cpp or tools/), a file in no
# layer (beside main.cpp, or a link to a file outside Src/) and a precompiled
# header. It refuses the fixture's build once a source or a header is newer
# than its objects, naming the file.
set -uo pipefail
tool=$1
source_root=$2
build_dir=$3
fixture_root=$4

if ! out=$("$tool" "$source_root" "$build_dir" 2>&1); then
    echo "check-layers fails on the source tree:"
    echo "$out"
    exit 1
fi

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cp -a "$fixture_root/." "$tree"
ln -s ../objects "$tree/Src/graphics/linked"
ln -s ../../outside/Escaped.cpp "$tree/Src/graphics/Escaped.cpp"
ln -s ../../outside/Escaped.h "$tree/Src/graphics/Escaped.h"
if ! cmake -S "$tree" -B "$tree/build" -G Ninja >"$tree/configure.log" 2>&1 ||
   ! ninja -C "$tree/build" >"$tree/build.log" 2>&1; then
    echo "the fixture tree does not build:"
    cat "$tree/configure.log" "$tree/build.log"
    exit 1
fi

out=$("$tool" "$tree" "$tree/build")
rc=$?
expected=$(cat <<'EOF'
Src/Loose.cpp: Src/ holds main.cpp and the layer folders only: this file is in no layer
Src/gadgets: Src/gadgets/ is not in the layer order
Src/graphics/Bridge.h: graphics/ reads Src/objects/Bullet.h: objects/ is a higher layer
Src/graphics/Calls.cpp: graphics/ uses requestQuit(), defined in shell/: shell/ is the composition root: only shell/ and main.cpp depend on it
Src/graphics/Effect.cpp: graphics/ reads Src/objects/Bullet.h: objects/ is a higher layer
Src/graphics/Effect.cpp: graphics/ reads Src/sound/Mixer.h: sound/ is of the same rank and the pair is not listed
Src/graphics/Entry.cpp: graphics/ uses mainHook(), defined in Src/main.cpp: Src/main.cpp is the process entry: no layer depends on it
Src/graphics/Entry.cpp: graphics/ uses toolName(), defined in tools/: tools/ are programs built on the library: no layer depends on them
Src/graphics/Escaped.cpp: a link to outside/Escaped.cpp, outside Src/: that file is in no layer
Src/graphics/Escaped.h: a link to outside/Escaped.h, outside Src/: that file is in no layer
Src/graphics/Extern.cpp: graphics/ uses g_bulletList, defined in objects/: objects/ is a higher layer
Src/graphics/Linked.cpp: graphics/ reads Src/objects/Bullet.h (reached as Src/graphics/linked/Bullet.h): objects/ is a higher layer
Src/graphics/Macro.cpp: graphics/ reads Src/objects/Bullet.h: objects/ is a higher layer
Src/graphics/Sprite.cpp: graphics/ reads Src/shell/WinMain.h: shell/ is the composition root: only shell/ and main.cpp depend on it
Src/graphics/Weak.cpp: graphics/ uses g_quitCode, defined in shell/: shell/ is the composition root: only shell/ and main.cpp depend on it
Src/graphics/Weak.cpp: graphics/ uses installPeers(), defined in shell/: shell/ is the composition root: only shell/ and main.cpp depend on it
Src/graphics/Weak.cpp: graphics/ uses releaseAll(), defined in shell/: shell/ is the composition root: only shell/ and main.cpp depend on it
Src/network/Client.cpp: network/ reads Src/input/Replay.h: input/ is of the same rank and the pair is not listed
Src/objects/Bullet.cpp: objects/ reads Src/shell/WinMain.h: shell/ is the composition root: only shell/ and main.cpp depend on it
Src/platform/Widget.cpp: platform/ reads Src/services/DebugInfo.h: platform/ depends on nothing outside platform/
Src/platform/Widget.h: platform/ reads Src/services/DebugInfo.h: platform/ depends on nothing outside platform/
Src/script/Expr.cpp: script/ reads Src/graphics/Sprite.h: graphics/ is a higher layer
Src/services/Log.cpp: services/ reads Src/records/GameInfo.h: only services/ and platform/ are below services/
build/CMakeFiles/vorly.dir/cmake_pch.hxx: the library is compiled with this precompiled header: what it brings in is in no compilation's record, so the layers cannot be judged
EOF
)
if [[ $rc -ne 1 ]]; then
    echo "check-layers exits $rc on a tree with forbidden dependencies"
    echo "$out"
    exit 1
fi
if [[ $out != "$expected" ]]; then
    echo "check-layers reported:"
    echo "$out"
    echo "expected:"
    echo "$expected"
    exit 1
fi

# A build older than its tree (a source, a header, a file CMake read) is
# refused, naming the newer file.
for changed in Src/graphics/Sprite.cpp Src/graphics/Sprite.h CMakeLists.txt; do
    touch -d '+1 hour' "$tree/$changed"
    out=$("$tool" "$tree" "$tree/build" 2>&1)
    rc=$?
    if [[ $rc -ne 2 || $out != *"not up to date"*"($changed)"* ]]; then
        echo "check-layers exits $rc on a build older than $changed:"
        echo "$out"
        exit 1
    fi
    touch -r "$tree/Src/main.cpp" "$tree/$changed"
done
echo "check-layers: tree clean, fixture refused, stale build refused"
