#!/bin/bash
# Takes the README's pictures of the demo world, docs/demo.png (playing) and
# docs/editor.png (the editor with its menu open), with the real korvel
# program under Xvfb (Debian: xvfb, imagemagick, xdotool).
#
#   tools/make_screenshots.sh [korvel program]   (default build/release/korvel)
#
# The game runs on a copy of demo/ with a small script around the demo's
# world.lua: it waits for the world to stream in, says so, and quits once the
# picture is taken.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
KORVEL=$(realpath "${1:-build/release/korvel}")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# Frames played before the picture: the regions around the camera load a few
# at a time.
FRAMES_BEFORE_SHOT=90

cat > "$WORK/shot.lua" <<EOF
dofile("world.lua")
local editing = os.getenv("KORVEL_SHOT") == "editor"
local frames = 0
local init = Game.init
local manage = Game.manage
function Game.init()
    init()
    if editing then
        setEditorMode(true)
    else
        setPlayerPositionReal(24, 8, 40)
        setCameraAngleAndDistance(-15, -30, 45)
    end
end
function Game.manage()
    manage()
    frames = frames + 1
    if frames == $FRAMES_BEFORE_SHOT then
        print("screenshot ready")
    end
    local taken = io.open("shot_taken", "rb")
    if taken then
        taken:close()
        quitGame()
    end
end
EOF

# Plays the demo in mode ("demo" or "editor") and writes the window to picture.
shoot() {
    local mode=$1 picture=$2 folder=$WORK/$1
    cp -RL "$ROOT/demo" "$folder"
    cp "$WORK/shot.lua" "$folder/"
    ALSOFT_DRIVERS=null KORVEL_SHOT=$mode "$ROOT/tools/with_xvfb.sh" -screen 0 800x600x24 -- \
        bash "$ROOT/tools/screenshot_session.sh" "$KORVEL" "$folder" "$mode" "$folder/shot.png"
    convert "$folder/shot.png" -resize 640x480 +dither -colors 255 -strip PNG8:"$picture"
}

shoot demo "$ROOT/docs/demo.png"
shoot editor "$ROOT/docs/editor.png"
echo "pictures written: docs/demo.png docs/editor.png"
