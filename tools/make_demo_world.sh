#!/bin/bash
# Makes the demo world in demo/: its settings, pictures, player model, sounds
# and landscape images with ImageMagick 6, sox and oggenc (Debian: imagemagick,
# sox, vorbis-tools), and its world file with tools/make_demo_world.cpp, built
# by CMake as make_demo_world and run once under Xvfb (it opens the engine's
# window to build the world through the cube world's own code).
#
#   tools/make_demo_world.sh [build folder]   (default build/demo)
#   KORVEL_DEMO_ASSETS_ONLY=1 tools/make_demo_world.sh   (everything but world.dat)
#
# Every run writes the same bytes. The world script demo/world.lua and the
# smoke scripts in demo/tests/ are written by hand and kept as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=$(realpath -m "${1:-$ROOT/build/demo}")
OUT=$ROOT/demo
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# Drops the dates and every text chunk so that the bytes do not depend on the run.
CLEAN=(+set date:create +set date:modify -strip)

mkdir -p "$OUT"/{cube_textures,cube_shadowed_textures,cube_bumpmap_textures,skybox,water,player,models,sounds,tests}

# ---------------------------------------------------------------------------
# Settings: every key the game reads.
# ---------------------------------------------------------------------------
cat > "$OUT/world.xml" <<'EOF'
<world>
	<string>
		<skybox_directory>skybox</skybox_directory>
		<water_texture>water/water.png</water_texture>
		<water_sub_texture>water/water_sub.png</water_sub_texture>
		<player_model_directory>player</player_model_directory>
		<player_sound_walk>sounds/walk.ogg</player_sound_walk>
		<player_sound_jump>sounds/jump.ogg</player_sound_jump>
	</string>
	<double>
		<size_one_cube>8</size_one_cube>
		<default_distance_vision>700</default_distance_vision>
		<max_view_distance_detailed_in_region_units>1</max_view_distance_detailed_in_region_units>
		<water_deep_amplitude>2</water_deep_amplitude>
		<water_waves_amplitude>1.5</water_waves_amplitude>
		<player_collision_size_height>9</player_collision_size_height>
		<player_collision_size_width>2</player_collision_size_width>
		<player_collision_size_depth>2</player_collision_size_depth>
		<player_speed_max>0.006</player_speed_max>
		<player_speed_capacity>0.00002</player_speed_capacity>
		<player_speed_deceleration>0.00001</player_speed_deceleration>
		<player_animation_speed>55</player_animation_speed>
		<mouse_horizontal_speed>0.2</mouse_horizontal_speed>
		<mouse_vertical_speed>0.2</mouse_vertical_speed>
		<max_distance_camera>120</max_distance_camera>
	</double>
	<int>
		<size_one_region>16</size_one_region>
	</int>
	<bool>
		<fast_shadows>true</fast_shadows>
		<enable_water>true</enable_water>
		<enable_water_waves>true</enable_water_waves>
		<enable_multi_layered_water>false</enable_multi_layered_water>
		<render_under_water>true</render_under_water>
		<optimization_world_load_progressive>true</optimization_world_load_progressive>
		<enable_parallelization_regions_near>false</enable_parallelization_regions_near>
		<enable_parallelization_regions_far>false</enable_parallelization_regions_far>
		<editor_autolock_camera>false</editor_autolock_camera>
	</bool>
</world>
EOF

# ---------------------------------------------------------------------------
# Cube faces, 64x64 RGB, tiling; a darker copy of each for shadowed faces.
# ---------------------------------------------------------------------------
texture() { # name, then ImageMagick drawing arguments
    local name=$1
    shift
    convert -seed 7 "$@" -virtual-pixel tile "${CLEAN[@]}" PNG24:"$OUT/cube_textures/$name"
    convert "$OUT/cube_textures/$name" -modulate 55 "${CLEAN[@]}" PNG24:"$OUT/cube_shadowed_textures/$name"
}
texture grass.png -size 64x64 xc:'#4f9a34' +noise Gaussian -blur 0x0.6 -fill '#3d7f28' -colorize 20%
texture dirt.png -size 64x64 xc:'#7b5532' +noise Multiplicative -blur 0x0.8
texture grass_side.png "$OUT/cube_textures/dirt.png" \
    \( "$OUT/cube_textures/grass.png" -crop 64x14+0+0 +repage \) -geometry +0+0 -composite
texture stone.png -size 64x64 xc:'#8c8c8c' +noise Laplacian -blur 0x1 -fill '#5e5e5e' \
    -draw 'line 0,21 63,21' -draw 'line 0,42 63,42' -draw 'line 20,0 20,21' -draw 'line 44,21 44,42' \
    -draw 'line 12,42 12,63'
texture sand.png -size 64x64 xc:'#d9c68a' +noise Gaussian -blur 0x0.5
texture bark.png -size 64x64 gradient:'#5a3b1e'-'#6f4a26' +noise Multiplicative -motion-blur 0x6+90
texture rings.png -size 64x64 radial-gradient:'#c9a46b'-'#8a6434' -fill none -stroke '#6f4a26' \
    -draw 'circle 32,32 32,44' -draw 'circle 32,32 32,54'
texture leaves.png -size 64x64 xc:'#2f6e23' +noise Impulse -blur 0x0.7 -fill '#4c8f2f' -colorize 15%
texture brick.png -size 64x64 xc:'#9b4a32' -fill '#d0c3a8' \
    -draw 'rectangle 0,15 63,16' -draw 'rectangle 0,31 63,32' -draw 'rectangle 0,47 63,48' \
    -draw 'rectangle 0,63 63,63' -draw 'rectangle 15,0 16,15' -draw 'rectangle 47,0 48,15' \
    -draw 'rectangle 31,17 32,31' -draw 'rectangle 63,17 63,31' -draw 'rectangle 15,33 16,47' \
    -draw 'rectangle 47,33 48,47' -draw 'rectangle 31,49 32,62' +noise Multiplicative

# Bump maps: 4x4, the first byte of each pixel is the height (128 is flat).
bumpmap() { # name, sixteen heights row by row
    local name=$1 value
    shift
    {
        printf 'P3\n4 4\n255\n'
        for value in "$@"; do
            printf '%d %d %d\n' "$value" "$value" "$value"
        done
    } > "$WORK/bump.ppm"
    convert "$WORK/bump.ppm" "${CLEAN[@]}" PNG24:"$OUT/cube_bumpmap_textures/$name"
}
bumpmap stone.png 150 150 96 150  150 150 96 150  96 96 96 96  150 96 150 150
bumpmap brick.png 150 150 150 96  96 96 96 96  150 96 150 150  96 96 96 96

# ---------------------------------------------------------------------------
# Sky box: six 128x128 views, a blue gradient with a cloud on each side.
# ---------------------------------------------------------------------------
sky_side() { # name, cloud centre x, cloud centre y
    convert -size 128x128 gradient:'#3f7fd0'-'#bfe0ff' -fill 'rgba(255,255,255,0.75)' \
        -draw "ellipse $2,$3 30,8 0,360" -draw "ellipse $(($2 + 18)),$(($3 - 5)) 16,7 0,360" -blur 0x3 \
        "${CLEAN[@]}" PNG24:"$OUT/skybox/$1"
}
sky_side front.png 40 40
sky_side back.png 80 30
sky_side left.png 60 50
sky_side right.png 30 35
convert -size 128x128 xc:'#3f7fd0' "${CLEAN[@]}" PNG24:"$OUT/skybox/top.png"
convert -size 128x128 xc:'#bfe0ff' "${CLEAN[@]}" PNG24:"$OUT/skybox/bottom.png"

# ---------------------------------------------------------------------------
# Water: a translucent surface and a darker layer below it.
# ---------------------------------------------------------------------------
convert -seed 3 -size 64x64 xc:'#2a6fb8' +noise Gaussian -blur 0x1.5 -virtual-pixel tile \
    -alpha set -channel A -evaluate set 70% +channel "${CLEAN[@]}" PNG32:"$OUT/water/water.png"
convert "$OUT/water/water.png" -modulate 60 "${CLEAN[@]}" PNG32:"$OUT/water/water_sub.png"

# ---------------------------------------------------------------------------
# Landscape images of the editor's generator: heights in grey (the smallest
# channel), the cube-type pair by the largest channel; ground at its red.
# ---------------------------------------------------------------------------
convert -seed 11 -size 64x64 plasma:'#202020'-'#606060' -blur 0x3 -colorspace Gray -colorspace sRGB \
    "${CLEAN[@]}" PNG24:"$OUT/world_heightmap.png"
convert -size 64x64 xc:'rgb(20,0,0)' "${CLEAN[@]}" PNG24:"$OUT/world_groundmap.png"

# ---------------------------------------------------------------------------
# Sounds, mono Ogg Vorbis.
# ---------------------------------------------------------------------------
sound() { # name, sox effects
    local name=$1
    shift
    sox -R -n -r 22050 -c 1 -b 16 "$WORK/sound.wav" "$@"
    oggenc -Q -s 7 -q 1 -o "$OUT/sounds/$name" "$WORK/sound.wav"
}
sound walk.ogg synth 0.12 brownnoise fade 0 0.12 0.1 vol 0.5
sound jump.ogg synth 0.25 sine 300-700 fade 0 0.25 0.1 vol 0.5
sound pickup.ogg synth 0.08 sine 880 : synth 0.16 sine 1320 fade 0 0.16 0.12 vol 0.5

# ---------------------------------------------------------------------------
# Models: boxes with one texture each, written as OBJ with an MTL library.
# A box is eight corners; its bottom corners may be shifted along z, which
# swings a leg or an arm without a rotation.
# ---------------------------------------------------------------------------
OBJ_VERTICES=0
obj_box() { # x0 y0 z0 x1 y1 z1 [bottom z shift]
    awk -v x0="$1" -v y0="$2" -v z0="$3" -v x1="$4" -v y1="$5" -v z1="$6" -v s="${7:-0}" -v b="$OBJ_VERTICES" '
    BEGIN {
        printf "v %g %g %g\nv %g %g %g\nv %g %g %g\nv %g %g %g\n", x0, y0, z0+s, x1, y0, z0+s, x1, y0, z1+s, x0, y0, z1+s
        printf "v %g %g %g\nv %g %g %g\nv %g %g %g\nv %g %g %g\n", x0, y1, z0, x1, y1, z0, x1, y1, z1, x0, y1, z1
        split("1 4 3 2|5 6 7 8|4 8 7 3|1 2 6 5|1 5 8 4|2 3 7 6", faces, "|")
        for (f = 1; f <= 6; f++) {
            split(faces[f], c, " ")
            printf "f %d/1 %d/2 %d/3 %d/4\n", b+c[1], b+c[2], b+c[3], b+c[4]
        }
    }'
    OBJ_VERTICES=$((OBJ_VERTICES + 8))
}
obj_start() { # material library, material
    OBJ_VERTICES=0
    printf 'mtllib %s\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\ng body\nusemtl %s\n' "$1" "$2"
}
mtl() { # material, texture
    printf 'newmtl %s\nKa 0.4 0.4 0.4\nKd 1 1 1\nKs 0 0 0\nNs 0\nmap_Kd %s\n' "$1" "$2"
}

# Player: about 33 units high (the game draws it at scale 0.3), facing -z.
# Frames 1 to 3 walk, 4 and 5 fly with the arms up and down.
convert -size 32x32 xc:'#d04a3a' -fill '#f0c8a0' -draw 'rectangle 0,0 31,9' \
    -fill '#2a3a80' -draw 'rectangle 0,22 31,31' "${CLEAN[@]}" PNG24:"$OUT/player/player.png"
mtl player player.png > "$OUT/player/player.mtl"
player_frame() { # frame, leg swing, arm swing, arm lift
    {
        obj_start player.mtl player
        obj_box -5 14 -3 5 26 3                      # body
        obj_box -4 26 -4 4 33 4                      # head
        obj_box -4 0 -2 -0.5 14 2 "$2"               # left leg
        obj_box 0.5 0 -2 4 14 2 "$(awk -v s="$2" 'BEGIN { print -s }')"
        obj_box -8 $((13 + $4)) -1.5 -5 26 1.5 "$3"  # arms
        obj_box 5 $((13 + $4)) -1.5 8 26 1.5 "$(awk -v s="$3" 'BEGIN { print -s }')"
    } > "$OUT/player/player_frame$1.obj"
}
player_frame 1 0 0 0
player_frame 2 4 -3 0
player_frame 3 -4 3 0
player_frame 4 0 0 14
player_frame 5 0 0 10

# Gem (a pick-up) and a totem that turns, in world units.
convert -size 32x32 gradient:'#fff3a0'-'#e0a020' "${CLEAN[@]}" PNG24:"$OUT/models/gem.png"
convert -size 32x32 xc:'#6f4a26' -fill '#d04a3a' -draw 'rectangle 0,10 31,14' \
    -fill '#2a6fb8' -draw 'rectangle 0,20 31,24' "${CLEAN[@]}" PNG24:"$OUT/models/totem.png"
mtl gem gem.png > "$OUT/models/gem.mtl"
mtl totem totem.png > "$OUT/models/totem.mtl"
{
    obj_start gem.mtl gem
    printf 'v 0 6 0\nv 2 3 0\nv 0 3 2\nv -2 3 0\nv 0 3 -2\nv 0 0 0\n'
    printf 'f 1/3 3/1 2/2\nf 1/3 4/1 3/2\nf 1/3 5/1 4/2\nf 1/3 2/1 5/2\n'
    printf 'f 6/4 2/1 3/2\nf 6/4 3/1 4/2\nf 6/4 4/1 5/2\nf 6/4 5/1 2/2\n'
} > "$OUT/models/gem.obj"
{
    obj_start totem.mtl totem
    obj_box -3 0 -3 3 16 3
    obj_box -8 10 -1 8 12 1
    obj_box -1 10 -8 1 12 8
} > "$OUT/models/totem.obj"

# ---------------------------------------------------------------------------
# An empty world (165 bytes) for smoke runs: "WORLD", version 1, no cube
# type, a table from (-1,-1,-1) of 2x2x2 empty cells.
# ---------------------------------------------------------------------------
{
    printf 'WORLD'
    printf '\001\000\000\000\000\000\000\000'
    printf '\377\377\377\377\377\377\377\377\377\377\377\377'
    printf '\002\000\000\000\002\000\000\000\002\000\000\000'
    for _ in 1 2 3 4 5 6 7 8; do printf '\000%.0s' $(seq 16); done
} > "$OUT/tests/empty_world.dat"

# ---------------------------------------------------------------------------
# The world file, built by the cube world's own code.
# ---------------------------------------------------------------------------
if [ "${KORVEL_DEMO_ASSETS_ONLY:-}" = 1 ]; then
    exit 0
fi
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_BENCH=OFF >/dev/null
cmake --build "$BUILD" --target make_demo_world >/dev/null
(cd "$OUT" && ALSOFT_DRIVERS=null "$ROOT/tools/with_xvfb.sh" \
    "$BUILD/make_demo_world" world.xml tests/empty_world.dat world.dat > "$WORK/world.log")
rm -f "$OUT/extensions.txt"
echo "demo world written to $OUT"
