#!/bin/bash
# Colour of a --record video against the exact pictures, scene by scene: every 50th frame
# decoded to RGB the way its tags say (matrix and range), set against the RGB stream the
# program handed to ffmpeg, scaled nearest to the video's size; the mean absolute error
# of each channel (of 255).
#
#   bench/record-colour.sh VIDEO...
#
# Environment: OUT (build/record-settings), where bench/record-settings.sh keeps the raw
# stream of --seed 1 (show.rgb) and its trace (trace.csv); run that first.
# Prints, for each video, a line a scene: scene, frames compared, mean R, G, B error,
# the largest frame's error in R, G, B, and how many frames are above 2 in some channel.
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=${OUT:-build/record-settings}
RAW=$OUT/show.rgb
TRACE=$OUT/trace.csv
EVERY=50
[ -s "$RAW" ] && [ -s "$TRACE" ] || { echo "no $RAW or $TRACE: run bench/record-settings.sh --chunked first" >&2; exit 1; }

for video in "$@"; do
    tags=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height,color_space,color_range \
        -of default=noprint_wrappers=1 "$video")
    tag() { sed -n "s/^$1=//p" <<<"$tags"; }
    width=$(tag width) height=$(tag height) space=$(tag color_space) range=$(tag color_range)
    # The tags name the conversion back; an RGB stream has none to undo.
    case $space in
    gbr) convert= ;;
    bt709 | fcc | smpte240m | bt2020nc) convert="in_color_matrix=${space%nc}:in_range=$range:" ;;
    bt470bg | smpte170m) convert="in_color_matrix=bt601:in_range=$range:" ;;
    *) echo "$video: colour matrix \"$space\" not tagged or not known" >&2; exit 1 ;;
    esac
    log=$(mktemp)
    trap 'rm -f "$log"' EXIT
    ffmpeg -hide_banner -nostdin -nostats -loglevel error -i "$video" \
        -f rawvideo -pix_fmt rgb24 -video_size 320x400 -framerate 70 -i "$RAW" \
        -filter_complex "[0:v]select='not(mod(n\,$EVERY))',settb=1/70,setpts=N,scale=${convert}flags=bicubic+accurate_rnd+full_chroma_int,format=gbrp[d];[1:v]select='not(mod(n\,$EVERY))',settb=1/70,setpts=N,scale=$width:$height:flags=neighbor,format=gbrp[r];[d][r]msad,metadata=print:file=$log" \
        -an -f null -
    echo "$video ($space, $range)"
    # Paired by their number: Matroska keeps whole milliseconds, and paired by those a frame
    # would be set against the one compared before it. The n-th compared is show frame
    # (n-1)*EVERY+1; its scene from the trace.
    awk -F'[=,]' -v every=$EVERY '
        FNR == NR { if (FNR > 1) scene[$1] = $3; next }
        /^frame:/ { n++; s = scene[(n - 1) * every + 1] }
        /msad\.R=/ { r = $2 * 255 } /msad\.G=/ { g = $2 * 255 }
        /msad\.B=/ { b = $2 * 255
            if (!(s in count)) order[++scenes] = s
            count[s]++; sr[s] += r; sg[s] += g; sb[s] += b
            if (r > mr[s]) mr[s] = r; if (g > mg[s]) mg[s] = g; if (b > mb[s]) mb[s] = b
            if (r > 2 || g > 2 || b > 2) { above[s]++; aboveAll++ }
            tr += r; tg += g; tb += b; total++ }
        END {
            printf "%-12s %6s %6s %6s %6s   %6s %6s %6s %6s\n", "scene", "frames", "R", "G", "B", "max R", "max G", "max B", ">2"
            for (i = 1; i <= scenes; i++) { s = order[i]
                printf "%-12s %6d %6.2f %6.2f %6.2f   %6.2f %6.2f %6.2f %6d\n", s, count[s],
                    sr[s] / count[s], sg[s] / count[s], sb[s] / count[s], mr[s], mg[s], mb[s], above[s] }
            printf "%-12s %6d %6.2f %6.2f %6.2f   %6s %6s %6s %6d\n", "whole show", total, tr / total, tg / total, tb / total, "", "", "", aboveAll
        }' "$TRACE" "$log"
    rm -f "$log"
done
