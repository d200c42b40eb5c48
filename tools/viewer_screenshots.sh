#!/usr/bin/env bash
# Two screenshots of the creature viewer, rendered offscreen by `dinoar sim`:
#   viewer_panel.png      the control panel open (mouse at x 2, the left edge)
#   viewer_wireframe.png  after clicking "Wireframe : OFF" (panel closed again)
# usage: tools/viewer_screenshots.sh [OUT_DIR]   (default OUT_DIR: build/screenshots)
# DINOAR selects the binary (default build/release/app/dinoar; build it with ./dinoar.sh build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dinoar=${DINOAR:-$root/build/release/app/dinoar}
out=${1:-$root/build/screenshots}
mkdir -p "$out"
# The mouse script (y from the bottom of a 1280x720 screen): the panel opens at frame 0;
# frames 10-13 zoom out four steps; at frame 70 the pointer moves onto the wireframe button
# (centre 120, 300 from the top), presses it at 72 and releases it at 74; at 80 it leaves
# the panel, which closes. Frames count from 0.
rm -f "$out/viewer_panel.png" "$out/viewer_wireframe.png"
"$dinoar" sim Viewer --scene-list scenes/viewer_list.json --frames 121 \
  --input "$root/tools/viewer_screenshots_input.json" \
  --screenshot "60:$out/viewer_panel.png" \
  --screenshot "120:$out/viewer_wireframe.png" >/dev/null
for shot in viewer_panel viewer_wireframe; do
  [ -s "$out/$shot.png" ] || { echo "viewer_screenshots: $out/$shot.png was not written" >&2; exit 1; }
done
echo "wrote $out/viewer_panel.png and $out/viewer_wireframe.png"
