#!/usr/bin/env bash
# Set-up, build, demo and tests in one place, for a fresh Debian 12 machine.
#   tools/dev.sh run    install what is missing, build, make a demo data.fdb, start Ludora
#   tools/dev.sh test   install what is missing, build, run every test
#   tools/dev.sh build  install what is missing, build
#   tools/dev.sh sanitize  install what is missing, build with ASan + UBSan in
#                       build-sanitize, run every test there
#   tools/dev.sh screenshots  install what is missing, build the programs, and
#                       photograph their windows on a virtual X server into docs/
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
ROOT=$(pwd)
BUILD="$ROOT/build"
BIN="$BUILD/bin"
SANITIZE_BUILD="$ROOT/build-sanitize"

# What building the programs needs. SDL is loaded at run time: its library,
# not its development files and the dozens of packages they pull in. The
# fonts are drawn into the splash picture at build time.
BUILD_PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev
    firebird-dev
    libx11-dev libxrandr-dev libxtst-dev libxres-dev
    fonts-dejavu-core
)
# What running them needs (the demo's virtual display and its screenshot
# included): installed while the build runs.
RUN_PACKAGES=(
    libfbclient2 firebird3.0-server-core
    libsdl2-2.0-0
    p7zip-full
    xvfb xdotool x11-xserver-utils
)
# What only building the tests (and benchmarks) needs: GoogleTest, SDL's
# virtual joystick, the X damage extension.
TEST_BUILD_PACKAGES=(
    googletest libgtest-dev libsdl2-dev libxdamage-dev
)
# What only running the tests needs.
TEST_RUN_PACKAGES=(
    # A Firebird server and its isql, at the paths the build takes.
    firebird3.0-utils firebird3.0-server
    x11-utils desktop-file-utils
    openbox tint2
    # Other font sets the windows are tested with.
    fonts-noto-core fonts-liberation2
    # Real emulators the tests start: one that takes the keyboard itself
    # (SDL2), one that does not (SDL 1.2), one that ignores close requests;
    # and two small ones more for the rows that `ludora-dbtool detect` makes.
    mednafen dosbox mgba-sdl gngb fuse-emulator-sdl
    # bench_running counts the front end's system calls from outside.
    strace
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Never asks for a password: in the background nobody could answer.
as_root_quietly() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo -n "$@"; fi
}

# Prints the packages of the arguments that are not installed.
missing_packages() {
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
    done
}

# dpkg's sync after every file it writes is most of a fresh machine's
# install time; an install cut short is run again either way.
APT_INSTALL=(env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends
    -o Dpkg::Options::=--force-unsafe-io)
LATER_PID=""
LATER_PACKAGES=()
LATER_LOG="$BUILD/install.log"

# Installs what building needs at once, and starts installing what only
# running needs in the background, beside the build; wait_for_installs
# waits for it. With "tests", the tests' packages too.
install_missing() {
    local now=("${BUILD_PACKAGES[@]}") later=("${RUN_PACKAGES[@]}")
    if [ "${1:-}" = tests ]; then
        now+=("${TEST_BUILD_PACKAGES[@]}")
        later+=("${TEST_RUN_PACKAGES[@]}")
    fi
    local missing_now
    mapfile -t missing_now < <(missing_packages "${now[@]}")
    mapfile -t LATER_PACKAGES < <(missing_packages "${later[@]}")
    [ $((${#missing_now[@]} + ${#LATER_PACKAGES[@]})) -gt 0 ] || return 0
    as_root apt-get update
    if [ ${#missing_now[@]} -gt 0 ]; then
        echo "Installing: ${missing_now[*]}"
        as_root "${APT_INSTALL[@]}" "${missing_now[@]}"
    fi
    if [ ${#LATER_PACKAGES[@]} -gt 0 ]; then
        mkdir -p "$BUILD"
        echo "Installing beside the build (output in $LATER_LOG): ${LATER_PACKAGES[*]}"
        as_root_quietly "${APT_INSTALL[@]}" "${LATER_PACKAGES[@]}" >"$LATER_LOG" 2>&1 </dev/null &
        LATER_PID=$!
        # Should the build fail, the install still ends before this script.
        trap 'wait_for_installs' EXIT
    fi
}

# Waits for the background install; one that failed (or needed a password)
# runs again here, where its output shows and a password can be typed.
wait_for_installs() {
    [ -n "$LATER_PID" ] || return 0
    local pid=$LATER_PID
    LATER_PID=""
    trap - EXIT
    if ! wait "$pid"; then
        echo "The install beside the build failed (see $LATER_LOG); once more:"
        as_root "${APT_INSTALL[@]}" "${LATER_PACKAGES[@]}"
    fi
}

# The first argument, ON or OFF, says whether the tests are built: they need
# packages of their own. A build folder that has its tests keeps them. With
# target names after it, builds only those (and what they need).
build() {
    local tests=$1
    shift
    if [ "$tests" = OFF ] && grep -qs '^LUDORA_TESTS:BOOL=ON$' "$BUILD/CMakeCache.txt"; then
        tests=ON
    fi
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUDORA_TESTS="$tests"
    if [ $# -gt 0 ]; then
        cmake --build "$BUILD" --target "$@"
    else
        cmake --build "$BUILD"
    fi
}

build_sanitized() {
    local flags="-fsanitize=address,undefined -fno-omit-frame-pointer"
    local launcher=()
    if command -v ccache >/dev/null; then
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$ROOT" -B "$SANITIZE_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUDORA_TESTS=ON "${launcher[@]}" \
        -DLUDORA_TEST_TIMEOUT_SCALE=8 \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
        -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined"
    cmake --build "$SANITIZE_BUILD"
}

# The options reach every program the tests start. A finding ends the
# program that met it, so the test fails. LeakSanitizer's interceptor of
# __tls_get_addr crashes with this compiler's runtime: it stays off.
sanitizer_options() {
    export ASAN_OPTIONS="intercept_tls_get_addr=0:detect_leaks=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$ROOT/tools/lsan.supp:print_suppressions=0"
}

make_demo_database() {
    [ -f "$BIN/data.fdb" ] && return 0
    local demo="$BUILD/demo"
    mkdir -p "$demo/roms"
    "$BIN/ludora-dbtool" create "$BIN/data.fdb" --demo "$demo/roms" \
        --emulator "\"$BIN/ludora-testemu\"" --workdir "$demo"
    echo "Demo database made: $BIN/data.fdb (ROM folder $demo/roms)"
}

# Starts Xvfb on a free display; sets XVFB_PID and DISPLAY.
start_xvfb() {
    local fifo
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    XVFB_PID=$!
    local number
    read -r -t 20 number <"$fifo" || true
    rm -f "$fifo"
    if [ -z "${number:-}" ]; then
        echo "Xvfb did not start" >&2
        kill "$XVFB_PID" 2>/dev/null || true
        exit 1
    fi
    export DISPLAY=":$number"
}

run_demo() {
    make_demo_database
    if [ -n "${DISPLAY:-}" ]; then
        echo "Starting Ludora on $DISPLAY. Close its window (Alt+F4 under a window manager) or press Ctrl+C here to stop it."
        exec "$BIN/Ludora"
    fi
    local made_runtime=""
    if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
        XDG_RUNTIME_DIR=$(mktemp -d)
        made_runtime=$XDG_RUNTIME_DIR
    fi
    export XDG_RUNTIME_DIR
    chmod 700 "$XDG_RUNTIME_DIR"
    start_xvfb
    # Expanded now: the trap runs after this function's locals are gone.
    local cleanup="kill $XVFB_PID 2>/dev/null || true"
    [ -z "$made_runtime" ] || cleanup+="; rm -rf $(printf '%q' "$made_runtime")"
    trap "$cleanup" EXIT
    # A monitor offers more than one mode; give the virtual one the demo's 800 x 600.
    xrandr --newmode 800x600_60 40.00 800 840 968 1056 600 601 605 628 +hsync +vsync >/dev/null 2>&1 || true
    xrandr --addmode screen 800x600_60 >/dev/null 2>&1 || true
    echo "No \$DISPLAY: running Ludora on a virtual X server ($DISPLAY)."
    "$BIN/Ludora" &
    local ludora=$!
    local shot="$BUILD/ludora-screenshot.png"
    local shown=""
    for _ in $(seq 1 200); do
        if xdotool search --onlyvisible --name '^Ludora - Quillmere$' >/dev/null 2>&1; then
            shown=yes
            break
        fi
        kill -0 "$ludora" 2>/dev/null || break
        sleep 0.1
    done
    if [ -n "$shown" ]; then
        sleep 1
        "$BIN/ludora-shot" "$shot"
        echo "The main window is up; screenshot saved to $shot"
    else
        echo "The main window did not show." >&2
    fi
    # SIGTERM closes the front end the normal way: screen mode and panels are given back.
    kill -TERM "$ludora" 2>/dev/null || true
    # Bounded: a box left open at shutdown must not keep this command waiting.
    for _ in $(seq 1 150); do
        kill -0 "$ludora" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$ludora" 2>/dev/null; then
        echo "Ludora did not end within 15 s of SIGTERM; killing it." >&2
        kill -KILL "$ludora" 2>/dev/null || true
        shown=""
    fi
    wait "$ludora" || true
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    [ -n "$shown" ]
}

run_tests() {
    export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-}"
    if [ -z "$XDG_RUNTIME_DIR" ]; then
        XDG_RUNTIME_DIR=$(mktemp -d)
        chmod 700 "$XDG_RUNTIME_DIR"
        trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
    fi
    # Most of a test's time is spent waiting for X servers, windows and child
    # programs, not computing: with three suites on two cores, a quarter of
    # the cores' time went unused; with five, nearly none. Each suite has its
    # own X server and runtime folder.
    ctest --test-dir "${1:-$BUILD}" --output-on-failure --timeout "${2:-600}" --parallel "${3:-$((2 * $(nproc) + 1))}"
}

# Waits up to 10 s for a viewable window whose name matches the pattern;
# prints its id.
wait_for_window() {
    local id
    for _ in $(seq 1 100); do
        # Nothing found yet is no error.
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    echo "The window \"$1\" did not show." >&2
    return 1
}

# Waits up to 15 s for a process to end, then kills it.
end_process() {
    for _ in $(seq 1 150); do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# A window (or "root") as a PNG, once its repaints have settled.
photograph() {
    sleep 0.5
    if [ "$1" = root ]; then
        "$BIN/ludora-shot" "$2"
    else
        "$BIN/ludora-shot" "$2" "$1"
    fi
    echo "Saved $2"
}

# The README's pictures, from the real programs over a demo database of their
# own, with DejaVu at 96 dpi as on a fresh Debian machine.
take_screenshots() {
    local docs="$ROOT/docs"
    mkdir -p "$docs"
    local work
    work=$(mktemp -d)
    local cleanup
    cleanup="rm -rf $(printf '%q' "$work")"
    trap "$cleanup" EXIT
    if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
        export XDG_RUNTIME_DIR="$work/runtime"
        mkdir -m 700 "$XDG_RUNTIME_DIR"
    fi
    printf '%s\n' '<?xml version="1.0"?>' '<!DOCTYPE fontconfig SYSTEM "fonts.dtd">' '<fontconfig>' \
        '  <dir>/usr/share/fonts/truetype/dejavu</dir>' "  <cachedir>$work/fontconfig</cachedir>" \
        '  <include ignore_missing="yes">/etc/fonts/conf.d</include>' '</fontconfig>' >"$work/fonts.conf"
    export FONTCONFIG_FILE="$work/fonts.conf" QT_FONT_DPI=96 LUDORA_DATABASE="$work/data.fdb"
    "$BIN/ludora-dbtool" create "$LUDORA_DATABASE" --demo "$work/roms" \
        --emulator "\"$BIN/ludora-testemu\"" --workdir "$work" >/dev/null
    start_xvfb
    cleanup="kill $XVFB_PID 2>/dev/null || true; $cleanup"
    trap "$cleanup" EXIT
    xrandr --newmode 800x600_60 40.00 800 840 968 1056 600 601 605 628 +hsync +vsync >/dev/null 2>&1 || true
    xrandr --addmode screen 800x600_60 >/dev/null 2>&1 || true

    # The Config Manager shows the rows' paths: a copy of the demo with an
    # emulator as an owner would enter it, so no folder of this machine shows.
    cp "$LUDORA_DATABASE" "$work/config.fdb"
    "$BIN/ludora-dbtool" exec "$work/config.fdb" "update SYSTEMS set COMMANDLINE = 'snes9x -fullscreen', \
        WORKINGDIR = '/home/arcade/', ROMFOLDER = '/home/arcade/roms/snes/'" >/dev/null
    LUDORA_DATABASE="$work/config.fdb" "$BIN/LudoraConfig" &
    local config=$!
    local main editor
    main=$(wait_for_window '^Ludora Config Manager v1.0$')
    xdotool windowfocus --sync "$main"
    photograph "$main" "$docs/config-general.png"
    xdotool key alt+e
    photograph "$main" "$docs/config-emulators.png"
    xdotool key alt+a
    editor=$(wait_for_window '^Add new emulator$')
    photograph "$editor" "$docs/config-editor.png"
    xdotool key Escape
    sleep 0.3
    xdotool windowfocus --sync "$main" key Escape
    end_process "$config"

    "$BIN/Ludora" &
    local ludora=$!
    wait_for_window '^Ludora - Quillmere$' >/dev/null
    photograph root "$docs/frontend.png"
    # To the games, to the demo's 7z set (the one game beginning with D), and open it.
    xdotool key Return
    sleep 0.5
    xdotool key d
    sleep 0.3
    xdotool key Return
    wait_for_window '^Select ROM$' >/dev/null
    photograph root "$docs/picker.png"
    kill -TERM "$ludora" 2>/dev/null || true
    end_process "$ludora"
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
}

case "${1:-}" in
run)
    install_missing
    # The demo needs the programs only, not the tests and benchmarks.
    build OFF Ludora LudoraConfig ludora-dbtool ludora-testemu ludora-shot
    wait_for_installs
    run_demo
    ;;
test)
    install_missing tests
    build ON
    wait_for_installs
    run_tests
    ;;
build)
    install_missing
    build OFF
    wait_for_installs
    ;;
sanitize)
    install_missing tests
    build_sanitized
    wait_for_installs
    sanitizer_options
    # Everything runs several times slower: one suite at a time.
    run_tests "$SANITIZE_BUILD" 3000 1
    ;;
screenshots)
    install_missing
    build OFF Ludora LudoraConfig ludora-dbtool ludora-testemu ludora-shot
    wait_for_installs
    take_screenshots
    ;;
*)
    echo "usage: $0 run|test|build|sanitize|screenshots" >&2
    exit 2
    ;;
esac
