# The Debian packages korvel needs, and the function that installs the
# missing ones; sourced by check.sh and play.sh.

# What building and playing the game needs.
GAME_PACKAGES="libglut-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri libglx-mesa0 libopenal-dev libalut-dev
  libvorbis-dev libogg-dev libpng-dev libjpeg-dev libxml2-dev liblua5.1-0-dev pkg-config cmake ninja-build g++"

# What the tests, the asset tools, the sanitizers, the fuzzers and the benchmarks add.
TEST_PACKAGES="lua5.1 xvfb imagemagick xdotool x11-utils x11-apps mesa-utils sox vorbis-tools clang
  libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev valgrind iproute2 fonts-dejavu-core fonts-dejavu-extra"

# Prints, one a line, the packages among the arguments that are not installed.
missing_packages() {
    local package
    for package in "$@"; do
        dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null | grep -q '^ii' || echo "$package"
    done
}

# Installs the packages among the arguments that are missing, saying which;
# ends the script with the reason when it cannot.
install_packages() {
    local missing sudo=""
    missing=$(missing_packages "$@" | tr '\n' ' ')
    [ -n "${missing// /}" ] || return 0
    echo "== installing: $missing"
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "== cannot install: not root and no sudo; run this as root"; exit 1; }
        sudo=sudo
    fi
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq || { echo "== cannot install: apt-get update failed (no network?)"; exit 1; }
    # shellcheck disable=SC2086
    $sudo apt-get install -y -qq --no-install-recommends $missing >/dev/null \
        || { echo "== cannot install: apt-get install $missing failed"; exit 1; }
    missing=$(missing_packages "$@" | tr '\n' ' ')
    [ -z "${missing// /}" ] || { echo "== still missing after the install: $missing"; exit 1; }
}
