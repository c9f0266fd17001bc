#!/usr/bin/env bash
# The layer check passes on the source tree as this build compiled it, and
# names every forbidden dependency of its fixture tree, and only those: each
# spelling of an include the compiler resolves (quoted, relative, a macro, a
# symbolic link to a higher folder) and each symbol an object needs from a
# folder it may not use (a global declared extern, a function of the shell).
set -uo pipefail
tool=$1
source_root=$2
build_dir=$3
fixture_root=$4

if ! out=$("$tool" "$source_root" "$build_dir"); then
    echo "check-layers fails on the source tree:"
    echo "$out"
    exit 1
fi

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cp -a "$fixture_root/." "$tree"
ln -s ../objects "$tree/Src/graphics/linked"
if ! cmake -S "$tree" -B "$tree/build" -G Ninja >"$tree/configure.log" 2>&1 ||
   ! ninja -C "$tree/build" >"$tree/build.log" 2>&1; then
    echo "the fixture tree does not build:"
    cat "$tree/configure.log" "$tree/build.log"
    exit 1
fi

out=$("$tool" "$tree" "$tree/build")
rc=$?
expected=$(cat <<'EOF'
Src/gadgets: Src/gadgets/ is not in the layer order
Src/graphics/Calls.cpp: graphics/ uses requestQuit(), defined in shell/: shell/ is the composition root: only shell/ and main.cpp depend on it
Src/graphics/Effect.cpp: graphics/ reads Src/objects/Bullet.h: objects/ is a higher layer
Src/graphics/Effect.cpp: graphics/ reads Src/sound/Mixer.h: sound/ is of the same rank and the pair is not listed
Src/graphics/Extern.cpp: graphics/ uses g_bulletList, defined in objects/: objects/ is a higher layer
Src/graphics/Linked.cpp: graphics/ reads Src/objects/Bullet.h (reached as Src/graphics/linked/Bullet.h): objects/ is a higher layer
Src/graphics/Macro.cpp: graphics/ reads Src/objects/Bullet.h: objects/ is a higher layer
Src/graphics/Sprite.cpp: graphics/ reads Src/shell/WinMain.h: shell/ is the composition root: only shell/ and main.cpp depend on it
Src/network/Client.cpp: network/ reads Src/input/Replay.h: input/ is of the same rank and the pair is not listed
Src/objects/Bullet.cpp: objects/ reads Src/shell/WinMain.h: shell/ is the composition root: only shell/ and main.cpp depend on it
Src/platform/Widget.cpp: platform/ reads Src/services/DebugInfo.h: platform/ depends on nothing outside platform/
Src/script/Expr.cpp: script/ reads Src/graphics/Sprite.h: graphics/ is a higher layer
Src/services/Log.cpp: services/ reads Src/records/GameInfo.h: only services/ and platform/ are below services/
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
echo "check-layers: tree clean, fixture refused"
