#!/bin/bash
# Makes a new world folder that korvel plays as it stands: a world file with
# six cube types and no cube, a settings file with every setting the program
# reads (the demo's), a small world script (Tab switches the editor), and the pictures,
# models and sounds those name, copied from the repository's demo world (the
# engine's own pictures come from beside the program), with the gem model and
# the pickup sound that the examples of docs/scripting.md load. Every run
# writes the same bytes.
#
#   tools/make_world.sh <new folder>
#   cd <new folder> && <build>/korvel
#
# The six cube types are three (ground, top) pairs, in the order the editor's
# landscape generator takes them: dirt under grass, stone under sand, wood
# under leaves. The folder also holds the generator's landscape images,
# world_heightmap.png and world_groundmap.png.
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 <new world folder>" >&2
    exit 2
fi
OUT=$1
if [ -e "$OUT" ] && [ -n "$(ls -A "$OUT")" ]; then
    echo "$OUT exists and is not empty: nothing written" >&2
    exit 1
fi
ROOT=$(cd "$(dirname "$0")/.." && pwd)
DEMO=$ROOT/demo

mkdir -p "$OUT"/{cube_textures,cube_shadowed_textures,models,sounds}

# ---------------------------------------------------------------------------
# What the settings and the cube types name, from the demo world.
# ---------------------------------------------------------------------------
cp -R "$DEMO/skybox" "$DEMO/water" "$DEMO/player" "$OUT/"
cp "$DEMO/sounds/walk.ogg" "$DEMO/sounds/jump.ogg" "$OUT/sounds/"
# What the examples of docs/scripting.md load.
cp "$DEMO/models/gem.obj" "$DEMO/models/gem.mtl" "$DEMO/models/gem.png" "$OUT/models/"
cp "$DEMO/sounds/pickup.ogg" "$OUT/sounds/"
cp "$DEMO/world_heightmap.png" "$DEMO/world_groundmap.png" "$OUT/"
# The settings: every key the program reads, at the demo's values.
cp "$DEMO/world.xml" "$OUT/world.xml"
TEXTURES=(dirt.png grass.png grass_side.png stone.png sand.png bark.png rings.png leaves.png)
for texture in "${TEXTURES[@]}"; do
    cp "$DEMO/cube_textures/$texture" "$OUT/cube_textures/"
    cp "$DEMO/cube_shadowed_textures/$texture" "$OUT/cube_shadowed_textures/"
done

# ---------------------------------------------------------------------------
# The world script.
# ---------------------------------------------------------------------------
cat > "$OUT/world.lua" <<'EOF'
-- A new world. Tab switches the editor, Escape opens the menu, G flies or
-- walks. The player starts flying 40 units above the highest ground at the
-- origin. When the editor closes with the player inside the ground (a
-- landscape generated around it, for example), it goes up there again, over
-- the ground where it stands.

Game = {}

-- As world.xml sets them: the cube edge (size_one_cube), the highest cube row
-- a world holds (40 regions of size_one_region cubes), half the player's width
-- and depth, and its height (player_collision_size_width, _depth, _height).
local CUBE = 8
local TOP_ROW = 40 * 16
local HALF_WIDTH = 1
local HEIGHT = 9

-- The highest cube row from top down to bottom that holds a cube under the
-- player's box at x, z; nil when there is none.
local function highestCubeRow(x, z, bottom, top)
    for row = top, bottom, -1 do
        for _, dx in ipairs({-HALF_WIDTH, HALF_WIDTH}) do
            for _, dz in ipairs({-HALF_WIDTH, HALF_WIDTH}) do
                if getCubeTypeAt(math.floor((x + dx) / CUBE), row, math.floor((z + dz) / CUBE)) ~= -1 then
                    return row
                end
            end
        end
    end
    return nil
end

-- Puts the player 40 units above the highest ground under it at x, z.
local function placeAboveGround(x, z)
    local row = highestCubeRow(x, z, -TOP_ROW, TOP_ROW)
    setPlayerPositionReal(x, (row and (row + 1) * CUBE or 0) + 40, z)
end

-- True when a cube fills some of the player's body at x, y, z (its feet may
-- touch one).
local function isBuried(x, y, z)
    return highestCubeRow(x, z, math.floor((y + 1) / CUBE), math.floor((y + HEIGHT) / CUBE)) ~= nil
end

function Game.init()
    setFogColor(170, 205, 240)
    setPlayerMovementFly()
    placeAboveGround(0, 0)
    setCameraAngleAndDistance(-20, 0, 40)
end

function Game.manage()
    if getKeyNoRepeat("ASCII:9") then
        local editing = not isEditorMode()
        setEditorMode(editing)
        local x, y, z = getPlayerPositionReal()
        if not editing and isBuried(x, y, z) then
            placeAboveGround(x, z)
        end
    end
    if getKeyNoRepeat("ASCII:27") then
        startMainMenu()
    end
    if not isEditorMode() and getKeyNoRepeat("g") then
        if getPlayerMovementType() == 2 then
            setPlayerMovementWalk()
        else
            setPlayerMovementFly()
        end
    end
end

function Game.draw3D()
end

function Game.draw2D()
    local width, height = getWindowSize()
    setColor(255, 255, 255, 255)
    if isEditorMode() then
        drawText("EDITOR - Tab: play   F10: menu", 10, height - 76)
    else
        drawText("Tab: editor   Escape: menu   G: fly or walk", 10, height - 40)
    end
end

function Game.uninit()
end
EOF

# ---------------------------------------------------------------------------
# The world file: "WORLD", version 1, the cube types, then the region table
# from (-1,-1,-1) of 2x2x2 empty cells. Integers are 32-bit little-endian.
# ---------------------------------------------------------------------------
int32() {
    local value=$1
    printf "\\x$(printf %02x $((value & 255)))\\x$(printf %02x $(((value >> 8) & 255)))"
    printf "\\x$(printf %02x $(((value >> 16) & 255)))\\x$(printf %02x $(((value >> 24) & 255)))"
}
cube_type() { # top bottom front back left right: collidable, no texture flag set
    local name
    for name in "$@"; do
        int32 ${#name}
        printf '%s' "$name"
    done
    printf '\001\001\001\001'
}
{
    printf 'WORLD'
    int32 1
    int32 6
    cube_type dirt.png dirt.png dirt.png dirt.png dirt.png dirt.png
    cube_type grass.png dirt.png grass_side.png grass_side.png grass_side.png grass_side.png
    cube_type stone.png stone.png stone.png stone.png stone.png stone.png
    cube_type sand.png sand.png sand.png sand.png sand.png sand.png
    cube_type rings.png rings.png bark.png bark.png bark.png bark.png
    cube_type leaves.png leaves.png leaves.png leaves.png leaves.png leaves.png
    int32 -1; int32 -1; int32 -1
    int32 2; int32 2; int32 2
    for _ in $(seq 32); do int32 0; done
} > "$OUT/world.dat"

echo "new world written to $OUT"
