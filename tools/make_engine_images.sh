#!/bin/bash
# Draws the engine's own pictures, images_engine/*.png and whiteTexture.png,
# with ImageMagick 6 and the DejaVu fonts (Debian: imagemagick,
# fonts-dejavu-core, fonts-dejavu-extra). Every run writes the same bytes.
#
# All files are 8-bit RGB or RGBA PNGs of power-of-two sizes, the only kinds
# the image loader reads without rescaling or converting.
set -euo pipefail
cd "$(dirname "$0")/.."

OUT=images_engine
FONTS=/usr/share/fonts/truetype/dejavu
SANS=$FONTS/DejaVuSans.ttf
BOLD=$FONTS/DejaVuSans-Bold.ttf
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$OUT"

# Drops the dates and every text chunk so that the bytes do not depend on the run.
CLEAN=(+set date:create +set date:modify -strip)

BUTTON_FILL='rgba(32,40,72,0.9)'
PANEL_FILL='rgba(0,0,0,0.6)'

# ---------------------------------------------------------------------------
# The font strip: the glyphs '!' to '~' left to right on one line of 16
# pixels, white with anti-aliased alpha. The line is 16 pixels high so that
# two lines fit on an editor box's 40-pixel button plate, and the glyphs are
# the condensed face at 12 pixels, drawn at 8/9 of its width (a horizontal
# density of 64 dpi against 72 vertically), since the font scanner adds four
# empty columns to every glyph's advance.
# The font scanner finds a glyph as a run of columns holding any alpha, and
# draws it from one column before the run to three columns past its end, so
# the strip starts with two empty columns (column 0 stays empty) and glyphs
# are four empty columns apart. A glyph made of separate strokes ('"' for
# example) has empty columns of its own; a bottom row of alpha 1 under each
# glyph joins its strokes into one run without showing on screen.
# ---------------------------------------------------------------------------
FONT_FACE=$FONTS/DejaVuSansCondensed.ttf
FONT_HEIGHT=16
FONT_BASELINE=12
FONT_SIZE=12
FONT_DENSITY=64x72
FONT_WIDTH=1024

glyph_tile() {
    local text=$1 tile=$2 box width left
    case $text in
        '%') text='%%' ;;
        '\') text='\\' ;;
        '@') text='\@' ;;
    esac
    convert -density $FONT_DENSITY -size 48x$FONT_HEIGHT xc:none -font "$FONT_FACE" -pointsize $FONT_SIZE -fill white \
        -annotate +8+$FONT_BASELINE "$text" "$WORK/glyph.png"
    box=$(convert "$WORK/glyph.png" -format '%@' info:)
    width=${box%%x*}
    left=${box#*+}
    left=${left%%+*}
    convert "$WORK/glyph.png" -crop "${width}x${FONT_HEIGHT}+${left}+0" +repage \
        -fill 'rgba(255,255,255,0.004)' -draw "rectangle 0,$((FONT_HEIGHT - 1)) $((width - 1)),$((FONT_HEIGHT - 1))" \
        "$tile"
}

make_font() {
    local parts=(-size 2x$FONT_HEIGHT xc:none) code char tile
    for code in $(seq 33 126); do
        printf -v char "\\x$(printf %x "$code")"
        tile=$WORK/glyph_$code.png
        glyph_tile "$char" "$tile"
        parts+=("$tile" -size 4x$FONT_HEIGHT xc:none)
    done
    convert "${parts[@]}" +append -background none -gravity west -extent ${FONT_WIDTH}x$FONT_HEIGHT \
        "${CLEAN[@]}" PNG32:"$OUT/default_font.png"
}

# ---------------------------------------------------------------------------
# Drawing helpers for the pictures: canvas starts a picture, the others
# append ImageMagick draw options to DRAW, picture writes it. Coordinates are
# pixels, inclusive.
# ---------------------------------------------------------------------------
DRAW=()
CANVAS_WIDTH=0
CANVAS_HEIGHT=0

# canvas WIDTH HEIGHT: starts a transparent picture of that size.
canvas() {
    CANVAS_WIDTH=$1
    CANVAS_HEIGHT=$2
    DRAW=()
}

# text FONT SIZE X Y TEXT: left-aligned text whose top-left corner is at (X, Y).
text() {
    DRAW+=(-gravity northwest -stroke none -fill white -font "$1" -pointsize "$2" -annotate "+$3+$4" "$5")
}

# centred_text SIZE X0 Y0 X1 Y1 TEXT: bold text centred in a rectangle.
centred_text() {
    local dx dy
    dx=$((($2 + $4 + 1) / 2 - CANVAS_WIDTH / 2))
    dy=$((($3 + $5 + 1) / 2 - CANVAS_HEIGHT / 2))
    DRAW+=(-gravity center -stroke none -fill white -font "$BOLD" -pointsize "$1"
           -annotate "$(printf '%+d%+d' "$dx" "$dy")" "$6")
}

# button SIZE X0 Y0 X1 Y1 LABEL: a framed plate just inside the rectangle that
# the menu tests clicks against, with its label in the middle.
button() {
    DRAW+=(-fill "$BUTTON_FILL" -stroke white -strokewidth 2
           -draw "roundrectangle $(($2 + 2)),$(($3 + 2)) $(($4 - 2)),$(($5 - 2)) 7,7")
    centred_text "$@"
}

# panel X0 Y0 X1 Y1: a dark translucent background.
panel() {
    DRAW+=(-fill "$PANEL_FILL" -stroke none -draw "roundrectangle $1,$2 $3,$4 10,10")
}

# picture FILE: draws DRAW on the transparent canvas into an RGBA file.
picture() {
    convert -size "${CANVAS_WIDTH}x$CANVAS_HEIGHT" xc:none "${DRAW[@]}" "${CLEAN[@]}" PNG32:"$1"
}

# ---------------------------------------------------------------------------
# The main menu page, 512 x 512 at the window's top-left corner. The buttons
# cover the click rectangles: resume x 51-149, y 151-214; options y 251-314;
# quit y 351-414. The credits and the frame rate are written at (155, 100)
# over the empty area to the right of the title.
# ---------------------------------------------------------------------------
make_main_menu() {
    canvas 512 512
    text "$BOLD" 28 51 40 "Main menu"
    button 18 51 151 149 214 "Resume"
    button 18 51 251 149 314 "Options"
    button 18 51 351 149 414 "Quit"
    text "$SANS" 13 51 440 "Escape: resume    Q: quit"
    picture "$OUT/main_menu.png"
}

# ---------------------------------------------------------------------------
# The options page, 512 x 512: back at x 201-269, y 11-49; two rows of four
# display modes, 100 pixels wide from x 51, at y 101-149 and 151-199; five
# option rows 50 pixels high from y 251, "off" at x 251-349 and "on" at
# x 351-449.
# ---------------------------------------------------------------------------
make_options_menu() {
    local modes=("Window\n800x600" "Full screen" "Full\n640x480" "Full\n800x600"
                 "Full\n1024x768" "Full\n1280x1024" "Full\n1280x800" "Full\n1920x1200")
    local options=("Distance of vision" "Shadows" "Reverse mouse Y" "Progressive loading" "Detailed view")
    local i x y
    canvas 512 512
    text "$BOLD" 28 51 14 "Options"
    button 16 201 11 269 49 "Back"
    text "$BOLD" 16 51 78 "Display mode"
    for i in "${!modes[@]}"; do
        x=$((51 + 100 * (i % 4)))
        y=$((101 + 50 * (i / 4)))
        button 12 "$x" "$y" $((x + 98)) $((y + 48)) "${modes[$i]}"
    done
    text "$BOLD" 16 51 228 "Game"
    for i in "${!options[@]}"; do
        y=$((250 + 50 * i))
        text "$SANS" 15 51 $((y + 16)) "${options[$i]}"
        if [ "$i" -eq 0 ]; then
            button 15 251 $((y + 1)) 349 $((y + 49)) "Less"
            button 15 351 $((y + 1)) 449 $((y + 49)) "More"
        else
            button 15 251 $((y + 1)) 349 $((y + 49)) "Off"
            button 15 351 $((y + 1)) 449 $((y + 49)) "On"
        fi
    done
    picture "$OUT/options_menu.png"
}

# The menu pointer, 32 x 32, its tip on the top-left pixel (the sprite's hot spot).
make_menu_mouse() {
    canvas 32 32
    DRAW+=(-fill white -stroke black -strokewidth 1.5
           -draw "polygon 1,1 1,22 6,17 10,26 14,24 10,16 17,16")
    picture "$OUT/menu_mouse.png"
}

# The picture shown once while the world loads, centred on the screen.
make_loading() {
    canvas 256 64
    panel 0 0 255 63
    centred_text 24 0 0 255 63 "Loading ..."
    picture "$OUT/loading.png"
}

# The editor's help page, shown under the "Help" box: the keyboard shortcuts.
make_editor_help() {
    local lines=(
        "Arrows, Page Up, Page Down: move the cursor"
        "    with F2: half a region, with F4: eight regions"
        "I: cursor back to the origin"
        "Space: start a box, Space again: fill it (F5: one zone)"
        "    between the two corners, far row left out (flat: nothing)"
        "D: empty the open box"
        "Digit N held + P: fill a box of edge N (F5: empty it)"
        "Digit N held + S: fill a ball of radius N + 1/2 (F2: x10, F5: empty)"
        "Delete: remove the zone or object at the cursor"
        "    F5: the nearest, F2: the region, F4: everything"
        "F3 + Q: new cube type, F3 + M: change it, F3 + R: remove the last"
        "    each face name starts as the one before: Backspace erases"
        "F3 + Page Up: next cube type, F3 + Page Down: previous cube type"
        "T + Page Up: next object type, T + Page Down: previous object type"
        "V: object on the ground, X: object at the cursor"
        "G: generate a region (1 to 4: kind, F4: whole map)"
        "Ctrl + S: save the world, Ctrl + L: load it"
        "F10 or the top-right corner: the menu"
        "Left button held: turn the camera, wheel: nearer or farther"
    )
    local i line indent
    canvas 512 512
    panel 0 0 511 511
    text "$BOLD" 20 16 12 "Editor keys"
    for i in "${!lines[@]}"; do
        line=${lines[$i]}
        indent=16
        if [ "${line:0:1}" = " " ]; then
            indent=40
            line=${line#"${line%%[! ]*}"}
        fi
        text "$SANS" 14 "$indent" $((52 + 24 * i)) "$line"
    done
    picture "$OUT/editor_box.png"
}

# The cube face shown when a cube type's texture is missing: a grey checker.
make_default_texture() {
    convert -size 64x64 xc:'#7a7a7a' -fill '#b4b4b4' \
        -draw 'rectangle 0,0 31,31' -draw 'rectangle 32,32 63,63' \
        -fill none -stroke '#404040' -strokewidth 1 -draw 'rectangle 0,0 63,63' \
        "${CLEAN[@]}" PNG24:"$OUT/default_texture.png"
}

# The shadow drawn over shadowed cube faces: black at half opacity.
make_black_semi_transparent() {
    convert -size 16x16 xc:'#00000080' "${CLEAN[@]}" PNG32:"$OUT/black_semi_transparent.png"
}

# The image of a sprite made without a file name: plain opaque white.
make_white_texture() {
    convert -size 16x16 xc:white -alpha set "${CLEAN[@]}" PNG32:whiteTexture.png
}

make_font
make_main_menu
make_options_menu
make_menu_mouse
make_loading
make_editor_help
make_default_texture
make_black_semi_transparent
make_white_texture
echo "engine images written to $OUT/ and whiteTexture.png"
