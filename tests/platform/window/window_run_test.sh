#!/bin/sh
# zbwii --window as a user meets it, on a virtual display of its own (Xvfb;
# every case starts its own server, so the cases run side by side):
#   picture  the window's frame region equals the run's --screenshot, pixel
#            for pixel at 1:1, black above and below it
#   input    a click and a key press reach --input-trace as remote 0's pointer
#            and button events at the clicked pixel
#   sound    under SDL's "disk" audio driver the sound played is the sound
#            --audio writes in the same run, less the frames the log counts
#            as dropped
#   wide     at 16:9 the window is 854 x 480 and shows the screenshot
#            stretched to its width, at the video mode's top line
#   resized  a window the user makes 1000 x 600 shows the picture scaled
#            to 800 x 600 between black bars, the frame in it as above
#   huge     a window the user makes larger than the display can draw
#            (32767 x 32767, and 17000 x 600 through the window library's
#            renderer) leaves the run going, and shows the picture again
#            once made 640 x 480: the start-up frame, black around it
#   signals  SIGTERM and SIGUSR1 to a window's run press the power and the
#            reset button as in a run without a window ("Power off.",
#            "Restart.", exit status 0), whichever thread they reach
#   ended    the window destroyed by another program just as the run ends
#            after its steps: exit status 0, no error of X (a race, so
#            tried eight times)
# Each case ends by closing the window: "Power off." and exit status 0.
#   nosound  a sound device that cannot be opened (ALSA with a device that
#            does not exist, a driver SDL does not have): the run goes on
#            silent with one warning of its own in the log and nothing on
#            stderr (the sound library's own error lines kept off it)
#   level    a level with parts (zbwii --level, weightless, so the scene
#            stands still) and remote 0's pointer, scripted: the window's
#            frame region equals the run's --screenshot, which shows them
#   lost     the display goes away under the window: the run ends as at
#            the power button ("Power off.", exit status 0), the reason logged
#   replay   a replay (--fast) of a level solved by its script writes the
#            same --screenshot in a window, which draws every frame, as
#            without one, which draws only the frames its last picture needs
#            (the level's end captured for the dimmed frames after it, and
#            the last), for an odd and an even number of steps
#   linked   no program or test program but zbwii and the window's own tests
#            links SDL (no display needed)
# Usage: window_run_test.sh CASE ZBWII WORKDIR DISCDIR [BUILDDIR]
# Exit status 77 (ctest: skipped) when a tool the case needs is missing.
set -u
case_name=$1
zbwii=$2
work=$3/window-$1
disc=$4
build=${5:-}

skip() {
    echo "skipped: $1 (scripts/setup asan installs xvfb, xdotool and imagemagick)"
    exit 77
}
fail() {
    echo "FAIL: $*"
    [ -f "$work/run.out" ] && sed 's/^/  | /' "$work/run.out" | tail -40
    exit 1
}

# Waits at most 30 s for zbwii (pid) to end after what $1 names, killing it
# and failing after that; code is then its exit status.
await_end() {
    n=0
    while kill -0 $pid 2>/dev/null; do
        n=$((n + 1))
        [ $n -lt 600 ] || { kill -9 $pid; fail "zbwii still runs 30 s after $1"; }
        sleep 0.05
    done
    wait $pid
    code=$?
}

# Starts a virtual display of its own (Xvfb names its number on descriptor 3:
# no two cases ever pick the same one) with a screen of the given size, and
# points DISPLAY at it; the server ends with the script. server is its
# process number.
server=
start_display() {
    command -v Xvfb >/dev/null 2>&1 || skip "Xvfb is not installed"
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.out" &
    server=$!
    trap '[ -z "$server" ] || kill $server 2>/dev/null' EXIT
    n=0
    until [ -s "$work/display" ]; do
        n=$((n + 1))
        [ $n -lt 200 ] || fail "Xvfb named no display in 10 s: $(cat "$work/xvfb.out")"
        kill -0 $server 2>/dev/null || fail "Xvfb ended: $(cat "$work/xvfb.out")"
        sleep 0.05
    done
    DISPLAY=:$(cat "$work/display")
    export DISPLAY
    # The window's surface straight on the display: on a virtual display
    # without a graphics card SDL would otherwise put it on the screen through
    # OpenGL drawn in software, which took two thirds of a window run's
    # processor time (600 steps: 5.3 s against 1.9 s; the same pixels).
    SDL_FRAMEBUFFER_ACCELERATION=0
    export SDL_FRAMEBUFFER_ACCELERATION
}

if [ "$case_name" = linked ]; then
    found=0
    for program in "$build"/ovstool "$build"/zblevel "$build"/uiview "$build"/effectview "$build"/sndgen \
        "$build"/tests/test_*; do
        case $program in *.cmake) continue ;; esac
        [ -x "$program" ] || continue
        found=$((found + 1))
        case $program in */test_platform_window) continue ;; esac
        if ldd "$program" | grep -q 'libSDL2'; then fail "$program links SDL"; fi
    done
    [ "$found" -gt 3 ] || fail "found only $found programs in $build"
    ldd "$zbwii" | grep -q 'libSDL2' || fail "zbwii does not link SDL"
    echo "ok: $found programs without SDL"
    exit 0
fi

# The display taken away under a running window: its server ended by its
# process number.
if [ "$case_name" = lost ]; then
    rm -rf "$work"
    mkdir -p "$work/save"
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
    export ASAN_OPTIONS
    start_display 1024x768x24
    "$zbwii" --window --save "$work/save" --disc "$disc" >"$work/run.out" 2>&1 &
    pid=$!
    n=0
    until grep -q 'Starting main loop' "$work/run.out" 2>/dev/null; do
        n=$((n + 1))
        [ $n -lt 1200 ] || { kill $server $pid 2>/dev/null; fail "no main loop after 60 s"; }
        kill -0 $pid 2>/dev/null || { kill $server 2>/dev/null; fail "zbwii ended before its main loop"; }
        sleep 0.05
    done
    sleep 1
    kill $server
    wait $server 2>/dev/null
    server=
    await_end "its display went away"
    [ $code -eq 0 ] || fail "exit status $code after the display went away"
    grep -q '^Window: .*; the run ends as at the power button\.$' "$work/run.out" ||
        fail "no line telling why the window's run ended"
    grep -q '^Power off\.$' "$work/run.out" || fail "no \"Power off.\" after the display went away"
    echo "ok: display lost"
    exit 0
fi

if [ "$case_name" = replay ]; then
    rm -rf "$work"
    mkdir -p "$work"
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
    export ASAN_OPTIONS
    start_display 1024x768x24
    level=$disc/Levels/mp/3/00.zbl
    script=$(cd "$(dirname "$0")/../../.." && pwd -P)/content/levels/mp/3/00.three.input
    [ -f "$level" ] && [ -f "$script" ] || fail "no level $level or script $script"
    for frames in 400 401; do
        for run in window alone; do
            set -- --fast --frames $frames --disc "$disc" --save "$work/$run-$frames" --level "$level" \
                --input "$script" --screenshot "$work/$run-$frames.png"
            [ $run = window ] && set -- --window "$@"
            SDL_AUDIODRIVER=dummy "$zbwii" "$@" >"$work/run.out" 2>&1 || fail "$run run of $frames steps: exit status $?"
            grep '^zbwii: level ' "$work/run.out" >"$work/$run-$frames.line"
        done
        grep -q 'result solved$' "$work/window-$frames.line" ||
            fail "the level was not solved in $frames steps: $(cat "$work/window-$frames.line")"
        cmp -s "$work/window-$frames.line" "$work/alone-$frames.line" ||
            fail "$frames steps: the runs ended differently: $(cat "$work/window-$frames.line" "$work/alone-$frames.line")"
        cmp -s "$work/window-$frames.png" "$work/alone-$frames.png" ||
            fail "$frames steps: the picture without a window differs from the window's"
    done
    echo "ok: a replay's picture"
    exit 0
fi

command -v xdotool >/dev/null 2>&1 || skip "xdotool is not installed"
rm -rf "$work"
mkdir -p "$work/save"
start_display 1280x1024x24
# The libraries SDL loads for the display and sound keep what they allocate
# until the process ends: the leak check would count them.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export ASAN_OPTIONS

# Starts zbwii --window with the given switches in the background and waits
# for its window and its main loop. With may_end set, a run that may already
# be over by then (a short real-time run catches up on the steps its start-up
# took) leaves window empty instead of failing.
start() {
    "$zbwii" --window --save "$work/save" --disc "$disc" "$@" >"$work/run.out" 2>&1 &
    pid=$!
    n=0
    until grep -q 'Starting main loop' "$work/run.out" 2>/dev/null; do
        n=$((n + 1))
        [ $n -lt 1200 ] || fail "no main loop after 60 s"
        kill -0 $pid 2>/dev/null || fail "zbwii ended before its main loop"
        sleep 0.05
    done
    # The window is made before the main loop starts, but on a loaded host
    # the display may name it a moment later: look for it a while, as long
    # as the run goes on.
    n=0
    window=$(xdotool search --name '^Zorbix Wii$' | head -n 1)
    while [ -z "$window" ] && [ $n -lt 100 ] && kill -0 $pid 2>/dev/null; do
        n=$((n + 1))
        sleep 0.1
        window=$(xdotool search --name '^Zorbix Wii$' | head -n 1)
    done
    [ -n "$window" ] || [ -n "${may_end:-}" ] || fail "no window titled \"Zorbix Wii\""
}

# Takes the window into $work/window.png every half second while the run goes
# on, until it says it is exiting: the last picture is one of the still
# frames before its end, however long a loaded host takes over the start-up.
capture_still() {
    while kill -0 $pid 2>/dev/null && ! grep -q '^Application: Exiting' "$work/run.out"; do
        import -window "$window" "$work/shot.png" 2>/dev/null && mv "$work/shot.png" "$work/window.png"
        sleep 0.5
    done
    [ -f "$work/window.png" ] || fail "import could not take the window"
}

# A remotes script that connects no remote, $work/none.zbi: a run with it and
# without a level stands on the start-up frame once the start-up steps have
# run (a level would not: every theme's scenery moves, and the help room's
# camera still eases in at 16:9 after ten seconds).
no_remote() {
    printf '%s\n' 'zbwii-input 1' >"$work/none.zbi"
}

# Closes the window (it goes from the display) and expects the power button's end.
close_window() {
    xdotool windowclose "$window"
    wait $pid
    code=$?
    [ $code -eq 0 ] || fail "exit status $code after closing the window"
    grep -q '^Power off\.$' "$work/run.out" || fail "no \"Power off.\" after closing the window"
}

case $case_name in
picture)
    command -v import >/dev/null 2>&1 && command -v compare >/dev/null 2>&1 || skip "ImageMagick is not installed"
    # A real-time run of 600 steps (10 s): the start-up frame stands still
    # once the start-up steps have run, and is the frame on show at the end,
    # which the window's last picture before it must show.
    start --frames 600 --screenshot "$work/screenshot.png"
    capture_still
    wait $pid
    code=$?
    [ $code -eq 0 ] || fail "exit status $code"
    [ -f "$work/screenshot.png" ] || fail "no --screenshot"
    size=$(identify -format '%wx%h' "$work/window.png")
    [ "$size" = 640x480 ] || fail "the window is $size, not 640x480"
    # The frame buffer's 456 lines at the video mode's top line 12, black around.
    convert -size 640x480 xc:black "$work/screenshot.png" -geometry +0+12 -composite "$work/expected.png"
    differ=$(compare -metric AE "$work/window.png" "$work/expected.png" null: 2>&1)
    [ "$differ" = 0 ] || fail "$differ pixels of the window differ from the screenshot"
    echo "ok: window picture"
    ;;
level)
    command -v import >/dev/null 2>&1 && command -v compare >/dev/null 2>&1 || skip "ImageMagick is not installed"
    [ -x "$build/zblevel" ] || fail "no levels tool in \"$build\""
    cat >"$work/level.json" <<'JSON'
{"version": 2, "theme": 8, "gravity": 2, "parts": [
  {"class": "ZBWiiTennisBall", "cell": [10, 12], "rest": "000000ffff"},
  {"class": "ZBWiiSuperBall", "cell": [14, 12], "rest": "000000ffff"},
  {"class": "ZBWiiTennisBall", "cell": [18, 14], "rest": "000000ffff"}]}
JSON
    "$build/zblevel" build "$work/level.json" "$work/level.zbl" >"$work/zblevel.out" 2>&1 ||
        fail "the levels tool could not build the level: $(cat "$work/zblevel.out")"
    printf '%s\n' 'zbwii-input 1' '0 0 connect remote' '0 0 sample pos 0 0' >"$work/point.zbi"
    # Nothing in the level moves (its theme, the help room 8, is one still box: the
    # construction room's signpost counts the seconds), and with the pointer
    # in the middle the camera has nothing to lean to: the frame after step
    # 60 is the frame after step 1,300. Once the level's trace (written under
    # its temporary name until the run ends) has passed step 300 the window's
    # picture is taken; the screenshot is the frame on show after the last
    # step, 600 (300 steps later: time enough to take the picture on a
    # loaded host; every step is drawn in a window).
    start --fast --frames 600 --level "$work/level.zbl" --input "$work/point.zbi" \
        --screenshot "$work/screenshot.png" --level-trace "$work/level.trace"
    n=0
    until [ "$(tail -q -n 1 "$work"/.level.trace.*.tmp 2>/dev/null | cut -d ' ' -f 1)" -ge 300 ] 2>/dev/null; do
        n=$((n + 1))
        [ $n -lt 4800 ] || fail "the level did not reach step 300 in 240 s"
        kill -0 $pid 2>/dev/null || fail "zbwii ended before step 300"
        sleep 0.05
    done
    import -window "$window" "$work/window.png" || fail "import could not take the window"
    wait $pid
    code=$?
    [ $code -eq 0 ] || fail "exit status $code"
    grep -q 'zbwii: level .*: parts 3, state 4,' "$work/run.out" || fail "the level's three parts did not run"
    [ -f "$work/screenshot.png" ] || fail "no --screenshot"
    # The parts and the pointer are on the picture: it is not all white.
    [ "$(convert "$work/screenshot.png" -fill black +opaque white -format '%[fx:mean<1]' info:)" = 1 ] ||
        fail "the screenshot is all white"
    convert -size 640x480 xc:black "$work/screenshot.png" -geometry +0+12 -composite "$work/expected.png"
    differ=$(compare -metric AE "$work/window.png" "$work/expected.png" null: 2>&1)
    [ "$differ" = 0 ] || fail "$differ pixels of the window differ from the screenshot"
    echo "ok: window level"
    ;;
wide | resized)
    command -v import >/dev/null 2>&1 && command -v compare >/dev/null 2>&1 || skip "ImageMagick is not installed"
    if [ "$case_name" = wide ]; then
        # The frame's 640 pixels stretched to 854, nearest neighbour. The run
        # stands on the start-up frame without a remote: its frames stay alike.
        no_remote
        start --frames 600 --aspect 16:9 --input "$work/none.zbi" --screenshot "$work/screenshot.png"
        size=854x480 frame=854x456 at=+0+12
    else
        # 640 x 480 scaled by 1.25 into 800 x 600, centred in 1000: the
        # frame's 456 lines become 570 at line 15.
        start --frames 600 --screenshot "$work/screenshot.png"
        # At the screen's corner, so the whole window lies on the screen.
        xdotool windowmove --sync "$window" 0 0
        xdotool windowsize --sync "$window" 1000 600
        size=1000x600 frame=800x570 at=+100+15
    fi
    capture_still
    wait $pid
    code=$?
    [ $code -eq 0 ] || fail "exit status $code"
    [ -f "$work/screenshot.png" ] || fail "no --screenshot"
    [ "$(identify -format '%wx%h' "$work/window.png")" = $size ] ||
        fail "the window is $(identify -format '%wx%h' "$work/window.png"), not $size"
    convert "$work/screenshot.png" -sample "$frame!" "$work/frame.png"
    convert -size $size xc:black "$work/frame.png" -geometry $at -composite "$work/expected.png"
    differ=$(compare -metric AE "$work/window.png" "$work/expected.png" null: 2>&1)
    # Stretched by a factor that is no whole number, a few of the window's
    # columns take the source column beside the one ImageMagick's sampling
    # takes (they round the other way): where the picture changes there, up
    # to one column of the frame's height differs, never more.
    limit=0
    [ "$case_name" = wide ] && limit=456
    case $differ in
    '' | *[!0-9]*) fail "the pictures could not be compared: $differ" ;;
    esac
    [ "$differ" -le $limit ] || fail "$differ pixels of the window differ from the screenshot scaled to $frame at $at"
    echo "ok: window $case_name"
    ;;
huge)
    command -v import >/dev/null 2>&1 && command -v compare >/dev/null 2>&1 || skip "ImageMagick is not installed"
    # Once with the window's surface straight on the display, at the largest
    # size X allows: the picture's bytes would overflow the window library's
    # sums. Once through the library's renderer, wider than its largest
    # texture (16384 pixels drawn in software on a virtual display).
    for way in direct renderer; do
        if [ $way = direct ]; then
            huge="32767 32767"
        else
            unset SDL_FRAMEBUFFER_ACCELERATION
            huge="17000 600"
        fi
        # Without a remote the start-up frame stands still once the start-up
        # steps have run, as a run without a window draws it.
        no_remote
        "$zbwii" --fast --frames 600 --save "$work/save" --disc "$disc" --input "$work/none.zbi" \
            --screenshot "$work/still.png" >"$work/still.out" 2>&1 ||
            fail "$way: the still picture was not drawn"
        start --frames 100000 --input "$work/none.zbi"
        xdotool windowmove --sync "$window" 0 0
        # shellcheck disable=SC2086
        xdotool windowsize "$window" $huge
        sleep 2
        kill -0 $pid 2>/dev/null || { wait $pid; fail "$way: zbwii ended (exit status $?) in a window of ${huge% *} x ${huge#* }"; }
        grep -q 'the run ends' "$work/run.out" && fail "$way: the run ends in a window of ${huge% *} x ${huge#* }"
        if [ $way = direct ]; then
            grep -q "^Window: no picture at ${huge% *} x ${huge#* } " "$work/run.out" ||
                fail "$way: no line telling why the window shows nothing"
        fi
        xdotool windowsize --sync "$window" 640 480
        # The still picture, its 456 lines at line 12.
        convert -size 640x480 xc:black "$work/still.png" -geometry +0+12 -composite "$work/expected.png"
        # On a loaded host the start-up steps may still be running: the
        # window is taken again until it shows the still frame, for up to a
        # minute.
        for look in $(seq 30); do
            sleep 2
            import -window "$window" "$work/window.png" || fail "import could not take the window"
            differ=$(compare -metric AE "$work/window.png" "$work/expected.png" null: 2>&1)
            [ "$differ" = 0 ] && break
        done
        close_window
        [ "$differ" = 0 ] || fail "$way: $differ pixels of the window differ from the still picture after the huge size"
        cp "$work/run.out" "$work/run-$way.out"
    done
    echo "ok: window huge"
    ;;
ended)
    for try in 1 2 3 4 5 6 7 8; do
        may_end=1 start --frames 60
        until grep -q '^Application: Exiting' "$work/run.out"; do
            kill -0 $pid 2>/dev/null || break
            sleep 0.005
        done
        [ -n "$window" ] && xdotool windowclose "$window" 2>/dev/null
        wait $pid
        code=$?
        [ $code -eq 0 ] || fail "try $try: exit status $code, the window destroyed as the run ended"
        grep -q 'X Error' "$work/run.out" && fail "try $try: an error of X reached its default handler"
    done
    echo "ok: window ended"
    ;;
signals)
    for signal in TERM USR1; do
        start --frames 100000
        sleep 1
        kill -s "$signal" $pid
        await_end "SIG$signal"
        [ $code -eq 0 ] || fail "exit status $code after SIG$signal"
        case $signal in
        TERM) grep -q '^Power off\.$' "$work/run.out" || fail "no \"Power off.\" after SIGTERM" ;;
        USR1) grep -q '^Restart\.$' "$work/run.out" || fail "no \"Restart.\" after SIGUSR1" ;;
        esac
    done
    echo "ok: window signals"
    ;;
input)
    start --fast --input-trace "$work/trace"
    xdotool windowfocus --sync "$window"
    # Frame pixel (100, 100) is window pixel (100, 112).
    xdotool mousemove --window "$window" 100 112
    sleep 0.5
    xdotool click 1
    sleep 0.5
    xdotool key 2
    sleep 0.5
    close_window
    for line in '4 6 0 100' '4 7 0 100' '0 12 0 0' '0 13 0 0' '0 12 0 3' '0 13 0 3'; do
        grep -q "^[0-9][0-9]* $line\$" "$work/trace" || fail "no \"STEP $line\" in the trace: $(tr '\n' '|' <"$work/trace")"
    done
    echo "ok: window input"
    ;;
sound)
    # A real-time run of four seconds: the click plays at the first step.
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/played.raw" start --frames 100000 --audio "$work/run.wav" \
        --sound-check UIClickSample
    sleep 4
    close_window
    grep -q 'The window has no sound' "$work/run.out" && fail "the disk driver did not open"
    [ -s "$work/played.raw" ] || fail "nothing was played"
    dropped=$(sed -n 's/^Window: \([0-9]*\) frames of sound.*dropped.*/\1/p' "$work/run.out")
    dropped=${dropped:-0}
    # Stereo frames as words, the silent ones left out (the device plays
    # silence while it waits for sound; the file has the run's silence).
    tail -c +45 "$work/run.wav" | od -An -v -tx4 -w4 | grep -v ' 00000000$' >"$work/written.frames"
    od -An -v -tx4 -w4 "$work/played.raw" | grep -v ' 00000000$' >"$work/played.frames"
    written=$(wc -l <"$work/written.frames")
    played=$(wc -l <"$work/played.frames")
    [ "$written" -gt 0 ] || fail "the run's sound is silent"
    [ $((played + dropped)) -ge "$written" ] ||
        fail "$played frames played and $dropped dropped of the $written written"
    # Every frame played is one written, in the same order.
    awk 'BEGIN { n = 0; i = 0 } NR == FNR { w[n++] = $0; next } { while (i < n && w[i] != $0) i++; if (i == n) { bad = 1; exit } i++ }
         END { exit bad }' "$work/written.frames" "$work/played.frames" ||
        fail "the frames played are not the frames written, in order"
    echo "ok: window sound ($written frames written, $played played, $dropped dropped)"
    ;;
nosound)
    # ALSA's "default" device may exist on the host: AUDIODEV names one
    # that does not, which the library reports with lines of its own.
    for way in alsa missing; do
        if [ $way = alsa ]; then
            driver=alsa
        else
            driver=zbwii-no-such-driver
        fi
        SDL_AUDIODRIVER=$driver AUDIODEV=zbwii-no-such-device "$zbwii" --window --frames 30 --fast \
            --save "$work/save" --disc "$disc" >"$work/run.out" 2>"$work/run.err"
        code=$?
        [ $code -eq 0 ] || fail "$way: exit status $code without a sound device: $(cat "$work/run.err")"
        [ -s "$work/run.err" ] && fail "$way: stderr is not empty: $(head -n 12 "$work/run.err")"
        warnings=$(grep -c '^\[Warning\] The window has no sound: .*; the run stays silent\.$' "$work/run.out")
        [ "$warnings" = 1 ] || fail "$way: $warnings warnings of the window's sound, not one"
    done
    echo "ok: window without sound"
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
