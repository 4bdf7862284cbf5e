#!/usr/bin/env bash
# Screenshots of the program on the simulated card, under a virtual display.
#   scripts/screenshot.sh start   [file.png]   right after start-up
#   scripts/screenshot.sh running [file.png]   acquiring: "开始采集" clicked, counters moving
#   scripts/screenshot.sh dio     [file.png]   bytes written to both output groups, back on the inputs
#   scripts/screenshot.sh scope   [file.png]   started with --scope, acquiring: the waveform window
#                                              beside the main window, 2 s a screen
#   scripts/screenshot.sh scope-held [file.png]   the waveform window stopped after 4 s, its
#                                              cursors one period of the sine apart
#   scripts/screenshot.sh scope-zoomed [file.png] the same picture zoomed in to 500 ms a screen
#                                              by the wheel, the cursors placed again
#   scripts/screenshot.sh scope-2x [file.png]  the waveform window alone at QT_SCALE_FACTOR=2
#   scripts/screenshot.sh scope-overlaid [file.png] the waveform window alone, all 32 channels
#                                              overlaid (全部), 2 s a screen
#   scripts/screenshot.sh scope-laptop [file.png] the same on a 1366×768 screen
#   scripts/screenshot.sh scope-triggered [file.png] started with --trigger 1:rising:0, 2 s a
#                                              screen: the square's rising edge at time 0
#   scripts/screenshot.sh scope-lanes [file.png] the waveform window alone, all 32 channels in
#                                              lanes (全部, then M), 2 s a screen
#   scripts/screenshot.sh scope-spectrum [file.png] the simulated card's test tone (997 Hz,
#                                              4.5 V, 1 mV of noise, harmonics at -60 and
#                                              -70 dBc), 2 s a screen, the spectrum shown
#                                              by its key beside the time view, then held
#   scripts/screenshot.sh recording [file.png] a 20 s session of the test tone on channels 0 to
#                                              3, recorded by qal4410-capture and opened with
#                                              --open, its spectrum shown by its key
#   scripts/screenshot.sh english [file.png]   the dio picture with the windows in English
#   scripts/screenshot.sh english-scope [file.png] both windows in English side by side, the
#                                              waveform window stopped after 4 s, its cursors shown
#   scripts/screenshot.sh all                  all of them, into docs/screenshot-<name>.png
# Builds build/qal4410 and build/libadcard.so first when they are missing (QAL_BUILD_DIR
# names another build folder). Needs xvfb-run, xdotool and ImageMagick's import, which
# `scripts/setup.sh test` installs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QAL_BUILD_DIR:-build}

# Centres of the controls the script clicks, in window pixels: the design's twips / 15,
# frame children offset by their frame (Frame1 at 8,291).
cmdStart=(418 507)
txtswChn=(161 319)
txtSWO_0=(163 345)
cmdSWO=(213 332)

click() {  # click <window> <x> <y>
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.3
}

type_into() {  # type_into <window> <x> <y> <text>: replaces the box's text
  click "$1" "$2" "$3"
  xdotool key ctrl+a
  xdotool type --delay 50 "$4"
}

# Runs on the virtual display: starts the program, brings it to the wanted state, grabs it.
shoot() {
  local mode=$1 out=$2 title='QAL4410测试及编程源程序' scopeTitle='QAL4410波形显示'
  if [[ $mode == english* ]]; then
    export QAL4410_LANGUAGE=en
    title='QAL4410 test and programming sample'
    scopeTitle='QAL4410 waveforms'
    [ "$mode" = english ] && mode=dio
  fi
  case $mode in
    scope | scope-held | scope-zoomed | scope-lanes | scope-overlaid | scope-laptop | english-scope)
      "$build/qal4410" --timebase 2 & ;;
    scope-2x) QT_SCALE_FACTOR=2 "$build/qal4410" --timebase 2 & ;;
    scope-triggered) "$build/qal4410" --timebase 2 --trigger 1:rising:0 & ;;
    scope-spectrum) QALSIM_TONE=997:4.5:0.001:-60:-70 "$build/qal4410" --timebase 2 & ;;
    recording)
      recordingDir=$(mktemp -d)
      local file=$recordingDir/tone.sr
      QALSIM_TONE=997:4.5:0.001:-60:-70 QALSIM_SPEED=10 \
        "$build/qal4410-capture" -q -C 0-3 --seconds 20 -o "$file"
      "$build/qal4410" --open "$file" &
      program=$!
      trap 'kill "$program" 2>/dev/null || true; wait "$program" 2>/dev/null || true; rm -rf "$recordingDir"' EXIT
      local shown
      shown=$(timeout 20 xdotool search --sync --onlyvisible --name "tone.sr" | head -n 1) ||
        { echo "$0: the recording window did not appear within 20 s" >&2; exit 1; }
      sleep 2
      xdotool mousemove --window "$shown" 100 100
      xdotool windowfocus --sync "$shown"
      sleep 0.3
      xdotool key f
      sleep 2
      import -window "$shown" "$out"
      echo "wrote $out"
      return ;;
    *) "$build/qal4410" & ;;
  esac
  program=$!
  trap 'kill "$program" 2>/dev/null || true; wait "$program" 2>/dev/null || true' EXIT
  local window scope=""
  window=$(timeout 20 xdotool search --sync --onlyvisible --name "^$title\$" | head -n 1) ||
    { echo "$0: the window did not appear within 20 s" >&2; exit 1; }
  if [[ $mode == *scope* ]]; then
    scope=$(timeout 20 xdotool search --sync --onlyvisible --name "^$scopeTitle\$" | head -n 1) ||
      { echo "$0: the waveform window did not appear within 20 s" >&2; exit 1; }
  fi
  sleep 1
  case $mode in
    start) ;;
    running)
      click "$window" "${cmdStart[@]}"
      sleep 3 ;;
    dio)
      click "$window" "${cmdStart[@]}"
      type_into "$window" "${txtSWO_0[@]}" A5
      click "$window" "${cmdSWO[@]}"          # A5 to group 0
      type_into "$window" "${txtswChn[@]}" 1
      type_into "$window" "${txtSWO_0[@]}" 3C
      click "$window" "${cmdSWO[@]}"          # 3C to group 1
      # The inputs are read on the next tick that finds a block.
      sleep 2 ;;
    scope)
      click "$window" "${cmdStart[@]}"
      sleep 3
      # Both windows side by side, top-aligned, on the windows' own grey.
      import -window "$window" "$out.main.png"
      import -window "$scope" "$out.scope.png"
      convert "$out.main.png" -size 8x1 xc:'#efefef' "$out.scope.png" \
        -background '#efefef' -gravity north +append "$out"
      rm -f "$out.main.png" "$out.scope.png"
      echo "wrote $out"
      return ;;
    scope-held | scope-zoomed | english-scope)
      click "$window" "${cmdStart[@]}"
      sleep 4
      # The keys go to the window under the pointer: S stops the display, C shows the
      # cursors a quarter and three quarters across, one second apart.
      local width height
      eval "$(xdotool getwindowgeometry --shell "$scope" | grep -E '^(WIDTH|HEIGHT)=')"
      width=$WIDTH height=$HEIGHT
      xdotool mousemove --window "$scope" $((width / 2)) $((height / 3))
      # With no window manager to give it, the scope is handed the keyboard here.
      xdotool windowfocus --sync "$scope"
      sleep 0.3
      xdotool key s
      sleep 0.5
      if [ "$mode" = scope-zoomed ]; then
        # Two notches of the wheel in, over the plot's middle: 500 ms a screen; the
        # cursors placed again on the zoomed picture.
        xdotool click 4
        sleep 0.3
        xdotool click 4
        sleep 0.5
      fi
      xdotool key c
      sleep 1
      if [ "$mode" = english-scope ]; then
        # Both windows side by side, top-aligned, on the windows' own grey.
        import -window "$window" "$out.main.png"
        import -window "$scope" "$out.scope.png"
        convert "$out.main.png" -size 8x1 xc:'#efefef' "$out.scope.png" \
          -background '#efefef' -gravity north +append "$out"
        rm -f "$out.main.png" "$out.scope.png"
      else
        import -window "$scope" "$out"
      fi
      echo "wrote $out"
      return ;;
    scope-lanes | scope-overlaid | scope-laptop)
      click "$window" "${cmdStart[@]}"
      sleep 1
      xdotool windowfocus --sync "$scope"
      sleep 0.3
      xdotool key ctrl+a
      sleep 0.3
      [ "$mode" = scope-lanes ] && xdotool key m
      sleep 3
      import -window "$scope" "$out"
      echo "wrote $out"
      return ;;
    scope-triggered)
      click "$window" "${cmdStart[@]}"
      # The square rises at 2 s; a second later the frame around it is whole, and it
      # stays until the next rise at 4 s has its second after it too.
      sleep 4
      import -window "$scope" "$out"
      echo "wrote $out"
      return ;;
    scope-spectrum)
      click "$window" "${cmdStart[@]}"
      sleep 3
      xdotool mousemove --window "$scope" 100 100
      xdotool windowfocus --sync "$scope"
      sleep 0.3
      # F shows the spectrum; S holds the picture, whose figures take the sine fit too.
      xdotool key f
      sleep 2
      xdotool key s
      sleep 1
      import -window "$scope" "$out"
      echo "wrote $out"
      return ;;
    scope-2x)
      click "$window" $((cmdStart[0] * 2)) $((cmdStart[1] * 2))
      sleep 3
      import -window "$scope" "$out"
      echo "wrote $out"
      return ;;
  esac
  import -window "$window" "$out"
  echo "wrote $out"
}

if [ "${1:-}" = --inside ]; then
  shift
  shoot "$@"
  exit
fi

mode=${1:-start}
case $mode in
  start | running | dio | english | english-scope | scope | scope-held | scope-zoomed | scope-2x | scope-triggered | scope-lanes | scope-overlaid | scope-laptop | scope-spectrum | recording) ;;
  all)
    for each in start running dio english english-scope scope scope-held scope-zoomed scope-2x scope-triggered scope-lanes scope-overlaid scope-laptop scope-spectrum recording; do "$0" "$each" "docs/screenshot-$each.png"; done
    exit ;;
  *) echo "usage: $0 start|running|dio|english|english-scope|scope|scope-held|scope-zoomed|scope-2x|scope-triggered|scope-lanes|scope-overlaid|scope-laptop|scope-spectrum|recording [file.png] | all" >&2; exit 2 ;;
esac
out=${2:-docs/screenshot-$mode.png}
mkdir -p "$(dirname "$out")"

if [ ! -x "$build/qal4410" ] || [ ! -f "$build/libadcard.so" ] || [ ! -x "$build/qal4410-capture" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j"$(nproc)" --target qal4410 qal4410-capture adcard
fi

# A screen of its own, larger than the windows; the main window opens at its top-left.
case $mode in
  scope | scope-held | scope-zoomed | scope-triggered | scope-lanes | scope-overlaid | scope-spectrum | english-scope | recording) screen=1920x1080 ;;
  scope-laptop) screen=1366x768 ;;
  scope-2x) screen=3840x2160 ;;
  *) screen=800x600 ;;
esac
exec xvfb-run -a -s "-screen 0 ${screen}x24" bash "$0" --inside "$mode" "$out"
