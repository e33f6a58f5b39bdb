#!/usr/bin/env bash
# Draws the reader's built-in images and annotation icons with ImageMagick.
# The outputs are committed; run this again only after changing a picture here.
set -euo pipefail
cd "$(dirname "$0")/.."
img=images
ico=icons
mkdir -p "$img/colors" "$ico/highlight" "$ico/note" "$ico/images/notes"
font=DejaVu-Sans-Bold
im() { local out=${*: -1}; convert "${@:1:$#-1}" -strip "$out"; }

colours=("#E7676B" "#AB6FD3" "#53C1E2" "#98B526" "#FFC600")
darker=("#A8383D" "#6E3B93" "#2A7F9B" "#5E7315" "#A88100")
listColours=("#E7676B" "#A865D3" "#53C1E2" "#98B526" "#EFD65D")

# Logo: an open book beside the name, on the reader's dark slate.
im -size 400x140 xc:none -fill "#2B3440" -draw "roundrectangle 0,0 399,139 18,18" \
   -fill "#F4F1EA" -draw "path 'M 30,40 Q 55,30 80,40 L 80,100 Q 55,90 30,100 Z'" \
   -draw "path 'M 84,40 Q 109,30 134,40 L 134,100 Q 109,90 84,100 Z'" \
   -fill "#53C1E2" -draw "rectangle 80,38 84,102" \
   -font $font -pointsize 34 -fill "#F4F1EA" -annotate +150+70 "Tarvello" \
   -font DejaVu-Sans -pointsize 24 -fill "#BFC4C9" -annotate +152+104 "Reader" \
   "$img/app_logo.png"

# Clear button of the search fields.
convert -size 16x16 xc:white -fill "#9AA1A9" -draw "circle 8,8 8,1" \
   -stroke white -strokewidth 2 -draw "line 5,5 11,11" -draw "line 11,5 5,11" \
   -strip -quality 92 "$img/close.jpg"

# View modes: a page with a fold (paged), a column with arrows (scrolling).
im -size 20x20 xc:none -fill white -stroke "#2B3440" -draw "rectangle 3,2 16,17" \
   -draw "line 6,6 13,6" -draw "line 6,9 13,9" -draw "line 6,12 11,12" "$img/page-mode.png"
im -size 20x20 xc:none -fill white -stroke "#2B3440" -draw "rectangle 5,1 14,18" \
   -fill "#2B3440" -draw "polygon 17,4 19,8 15,8" -draw "polygon 17,16 19,12 15,12" "$img/scroll-mode.png"

# Reader header and zoom buttons, styled by object name in AppStyle.css.
arrow() { # name, polygon, colour
  im -size 24x24 xc:none -fill "$3" -draw "polygon $2" "$img/$1.png"; }
arrow nav_back "15,4 5,12 15,20" "#2B3440"
arrow nav_forward "9,4 19,12 9,20" "#2B3440"
im -size 20x24 xc:none -fill "#2B3440" -draw "polygon 14,4 4,12 14,20" "$img/chrome-back-button.png"
arrow prev "16,5 6,12 16,19" "#53606E"
arrow next "8,5 18,12 8,19" "#53606E"
arrow svg_prev "8,16 16,6 24,16" "#FFFFFF"
arrow svg_next "8,8 16,18 24,8" "#FFFFFF"
im -size 24x24 xc:none -fill "#53606E" -draw "polygon 12,3 21,11 18,11 18,20 6,20 6,11 3,11" "$img/nav_home.png"
im -size 16x16 xc:none -fill "#2B3440" -draw "rectangle 2,7 13,8" -draw "rectangle 7,2 8,13" "$img/zoom_in.png"
im -size 16x16 xc:none -fill "#2B3440" -draw "rectangle 2,7 13,8" "$img/zoom_out.png"
for n in svg_prev svg_next; do
  convert -size 32x24 xc:none -fill "#2B3440C0" -draw "roundrectangle 0,0 31,23 6,6" \
     "$img/$n.png" -composite -strip "$img/$n.png"
done

# Colour choices of the highlight and note dialogs.
for i in 0 1 2 3 4; do
  n=$((i + 1))
  im -size 24x24 xc:none -fill "${listColours[$i]}" -draw "circle 12,12 12,3" "$img/colors/category$n.png"
  im -size 24x24 xc:none -fill none -stroke "#2B3440" -strokewidth 2 -draw "circle 12,12 12,1" \
     -fill "${listColours[$i]}" -stroke none -draw "circle 12,12 12,4" "$img/colors/category${n}_selected.png"
done

# Home screen menu and library header.
glyph() { # name, draw commands...
  local name=$1; shift
  im -size 24x24 xc:none -fill "#F4F1EA" -stroke none "$@" "$img/$name.png"; }
glyph books_ico -draw "rectangle 3,4 7,20" -draw "rectangle 9,4 13,20" -draw "polygon 15,5 19,4 22,19 18,20"
glyph annotaton_icon -draw "rectangle 4,3 17,21" -fill "#EFD65D" -draw "rectangle 6,8 15,11" -fill "#2B3440" -draw "rectangle 6,14 15,15"
glyph accounts_icon -draw "circle 12,8 12,3" -draw "ellipse 12,21 8,6 180,360"
glyph sync_icon -fill none -stroke "#F4F1EA" -strokewidth 3 -draw "arc 4,4 20,20 200,340" -draw "arc 4,4 20,20 20,160" \
   -fill "#F4F1EA" -stroke none -draw "polygon 19,4 22,11 15,10" -draw "polygon 5,20 2,13 9,14"
glyph import -draw "rectangle 10,2 14,12" -draw "polygon 5,11 19,11 12,18" -draw "rectangle 3,19 21,21"
for state in "" _hover _pressed; do
  case $state in _hover) c="#53C1E2" ;; _pressed) c="#2A7F9B" ;; *) c="#53606E" ;; esac
  im -size 24x24 xc:none -fill "$c" -draw "rectangle 3,4 20,7" -draw "rectangle 3,10 20,13" -draw "rectangle 3,16 20,19" "$img/list_view$state.png"
  im -size 24x24 xc:none -fill "$c" -draw "rectangle 3,3 10,10" -draw "rectangle 13,3 20,10" \
     -draw "rectangle 3,13 10,20" -draw "rectangle 13,13 20,20" "$img/grid_view$state.png"
done
for state in "" _hover; do
  c="#9AA1A9"; [ -n "$state" ] && c="#E7676B"
  im -size 20x20 xc:none -fill "$c" -draw "rectangle 5,6 14,17" -draw "rectangle 3,3 16,4" -draw "rectangle 8,1 11,2" "$img/simple_delete$state.png"
  c="#53606E"; [ -n "$state" ] && c="#53C1E2"
  im -size 20x20 xc:none -fill none -stroke "$c" -strokewidth 2 -draw "ellipse 10,10 8,5 0,360" \
     -fill "$c" -draw "circle 10,10 10,8" "$img/view$state.png"
done

# Annotation icons: a square with "ab" (highlight), a sheet with a folded corner
# (note), the sheet with "Public" beneath it (the user's public note).
shadow() { # file: adds a light grey drop shadow in place
  convert "$1" \( +clone -background "#B0B0B0" -shadow 60x0+1+1 \) +swap -background none -layers merge +repage -strip "$1"; }
highlightIcon() { # file, colour, darker
  im -size 16x13 xc:none -fill "$2" -draw "roundrectangle 0,0 15,12 2,2" \
     -font $font -pointsize 8 -fill "$3" -annotate +2+10 "ab" "$1"; shadow "$1"; }
noteIcon() { # file, colour, darker, width, height
  im -size 11x13 xc:none -fill "$2" -draw "polygon 0,0 7,0 10,3 10,12 0,12" \
     -fill "$3" -draw "polygon 7,0 7,3 10,3" -draw "line 2,5 8,5" -draw "line 2,7 8,7" -draw "line 2,9 6,9" "$1"; shadow "$1"; }
publicIcon() { # file, colour, darker
  local tmp; tmp=$(mktemp --suffix=.png)
  noteIcon "$tmp" "$2" "$3"
  im -size 19x21 xc:none "$tmp" -geometry +4+0 -composite \
     -font DejaVu-Sans -pointsize 6 -fill "#141D2D" -annotate +0+20 "Public" "$1"
  rm -f "$tmp"; }
for i in 0 1 2 3 4; do
  highlightIcon "$ico/highlight/old$i.png" "${colours[$i]}" "${darker[$i]}"
  noteIcon "$ico/note/old$i.png" "${colours[$i]}" "${darker[$i]}"
  publicIcon "$ico/note/p$i.png" "${colours[$i]}" "${darker[$i]}"
done
im -size 16x11 xc:none -fill "#9AA1A9" -draw "polygon 0,0 11,0 15,4 15,10 0,10" \
   -fill "#53606E" -draw "circle 5,5 5,3" -draw "rectangle 8,4 13,5" "$ico/note/user_public_note.png"
shadow "$ico/note/user_public_note.png"
cp "$ico/highlight/old4.png" "$ico/highlight/default.png"
cp "$ico/note/old4.png" "$ico/images/notes/default.png"

# Page sprites: one frame per category, stacked at the offsets the page styles use.
sprite() { # out, width, height, offsets, frames...
  local out=$1 w=$2 h=$3 offsets=($4); shift 4
  local args=() k=0
  for f in "$@"; do args+=("$f" -geometry "+0+${offsets[$k]}" -composite); k=$((k + 1)); done
  im -size "${w}x${h}" xc:none "${args[@]}" "$out"; }
sprite "$ico/highlight/list.png" 16 82 "0 17 34 51 68" "$ico"/highlight/old{0,1,2,3,4}.png
sprite "$ico/note/list.png" 11 66 "0 13 26 39 52" "$ico"/note/old{0,1,2,3,4}.png
sprite "$ico/note/public_list.png" 18 100 "0 19 39 59 79" "$ico"/note/p{0,1,2,3,4}.png
