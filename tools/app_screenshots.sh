#!/usr/bin/env bash
# Screenshots of the app shell, rendered offscreen by `dinoar sim` (1280x720 unless named):
#   app_menu.png            the main menu, Spanish (the language chosen beforehand)
#   app_menu_english.png    the main menu in English
#   app_language.png        the first-run language panel
#   app_help.png            the help screen on its third page ("point the camera at it")
#   app_help_portrait.png   the help screen on its third page, 720x1280
#   app_menu_portrait.png   the main menu on a portrait screen, 720x1280
#   app_menu_tablet.png     the main menu on a 4:3 screen, 1024x768
#   app_splash.png          the splash with its light beams
#   app_lector.png          the AR scene without a camera: its buttons and the banner's hint
#   app_lector_portrait.png the same, 720x1280
# usage: tools/app_screenshots.sh [OUT_DIR]   (default OUT_DIR: build/screenshots)
# DINOAR selects the binary (default build/release/app/dinoar; build it with ./dinoar.sh build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dinoar=${DINOAR:-$root/build/release/app/dinoar}
out=${1:-$root/build/screenshots}
mkdir -p "$out"
prefs=$(mktemp -d)
trap 'rm -rf "$prefs"' EXIT
echo '{"Language": "Spanish"}' > "$prefs/es.json"
echo '{"Language": "English"}' > "$prefs/en.json"
shots=(app_menu app_menu_english app_language app_help app_help_portrait app_menu_portrait app_menu_tablet app_splash
  app_lector app_lector_portrait)
for shot in "${shots[@]}"; do rm -f "$out/$shot.png"; done
# The help script (pointer y from the bottom of the screen): "Ayuda" is clicked at frame 100
# (the bottom-left button, at the same place on 1280x720 and 720x1280), then two drags to the
# left turn two pages.
"$dinoar" sim MainMenu --frames 300 --prefs "$prefs/es.json" \
  --input "$root/tools/app_screenshots_input.json" \
  --screenshot "80:$out/app_menu.png" --screenshot "299:$out/app_help.png" >/dev/null
"$dinoar" sim MainMenu --frames 300 --prefs "$prefs/es.json" --size 720x1280 \
  --input "$root/tools/app_screenshots_input.json" --screenshot "299:$out/app_help_portrait.png" >/dev/null
"$dinoar" sim MainMenu --frames 80 --prefs "$prefs/en.json" --screenshot "79:$out/app_menu_english.png" >/dev/null
"$dinoar" sim MainMenu --frames 60 --screenshot "59:$out/app_language.png" >/dev/null
"$dinoar" sim MainMenu --frames 80 --prefs "$prefs/es.json" --size 720x1280 \
  --screenshot "79:$out/app_menu_portrait.png" >/dev/null
"$dinoar" sim MainMenu --frames 80 --prefs "$prefs/es.json" --size 1024x768 \
  --screenshot "79:$out/app_menu_tablet.png" >/dev/null
"$dinoar" sim Splash --frames 200 --prefs "$prefs/es.json" --screenshot "199:$out/app_splash.png" >/dev/null
"$dinoar" sim Lector --frames 60 --prefs "$prefs/es.json" --screenshot "59:$out/app_lector.png" >/dev/null
"$dinoar" sim Lector --frames 60 --prefs "$prefs/es.json" --size 720x1280 \
  --screenshot "59:$out/app_lector_portrait.png" >/dev/null
for shot in "${shots[@]}"; do
  [ -s "$out/$shot.png" ] || { echo "app_screenshots: $out/$shot.png was not written" >&2; exit 1; }
done
echo "wrote ${shots[*]/%/.png} into $out"
