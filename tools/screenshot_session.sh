#!/bin/bash
# One picture of tools/make_screenshots.sh, run inside its X display: plays
# korvel in the world folder with shot.lua until the script says it is ready,
# opens the editor's menu in editor mode, takes the screen, and lets the game
# quit.
#
#   screenshot_session.sh <korvel program> <world folder> <demo|editor> <picture>
set -euo pipefail
KORVEL=$1
FOLDER=$2
MODE=$3
PICTURE=$4
cd "$FOLDER"

"$KORVEL" --world_lua shot.lua > out.txt 2> err.txt &
GAME=$!

# Hang guard: a game that never gets ready is stopped after two minutes.
for _ in $(seq 1200); do
    if grep -q "^lua print: screenshot ready$" out.txt; then
        break
    fi
    if ! kill -0 "$GAME" 2> /dev/null; then
        cat err.txt >&2
        exit 1
    fi
    sleep 0.1
done
if ! grep -q "^lua print: screenshot ready$" out.txt; then
    kill "$GAME"
    echo "korvel did not get ready" >&2
    exit 1
fi

if [ "$MODE" = editor ]; then
    xdotool key F10
    xdotool mousemove 520 130
fi
sleep 2
import -window root "$PICTURE"
touch shot_taken
wait "$GAME"
