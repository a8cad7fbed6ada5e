#!/bin/bash
# Encoder settings for --record, measured: encode time, size, and quality against the
# exact frames (ffmpeg's psnr and ssim between the decoded video and the --frames
# pictures scaled nearest to the same size, both as yuv444p, over every frame).
#
#   bench/record-settings.sh [ROW...]                 rows by name; none: every row
#   bench/record-settings.sh --measure FILE [MATRIX]  quality of a 1600x1200 video that
#                                                     --record made (MATRIX: bt709)
#
# Environment: BENICE (default build/benice), DATA (data), OUT (build/record-settings),
# FRAMES (a --frames directory of --seed 1; made when not given), THREADS (4 per ffmpeg),
# JOBS (rows encoded at once, 1), REMEASURE (set: rows already encoded are only measured),
# SLICE (set: a quick screen on the middle eighth of every scene, 1,897 frames, measured
# against the same frames as the program hands them to ffmpeg; sizes come out about an
# eighth of the whole show's).
# Prints one tab-separated line a row: name, encode seconds, bytes, PSNR-Y, PSNR average,
# SSIM-Y, SSIM all. The logs stay in OUT.
set -euo pipefail
cd "$(dirname "$0")/.."
BENICE=${BENICE:-build/benice}
DATA=${DATA:-data}
OUT=${OUT:-build/record-settings}
THREADS=${THREADS:-4}
JOBS=${JOBS:-1}
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)

# name | extension | matrix of the rgb->yuv conversion | ffmpeg output options
ROWS='
today        |mp4 |bt601|-c:v libx264 -preset veryfast -crf 20 -pix_fmt yuv420p
vf20-709     |mp4 |bt709|-c:v libx264 -preset veryfast -crf 20 -pix_fmt yuv420p
vf24-anim    |mp4 |bt709|-c:v libx264 -preset veryfast -crf 24 -tune animation -pix_fmt yuv420p
fast23-anim  |mp4 |bt709|-c:v libx264 -preset fast -crf 23 -tune animation -pix_fmt yuv420p
med20        |mp4 |bt709|-c:v libx264 -preset medium -crf 20 -pix_fmt yuv420p
med23        |mp4 |bt709|-c:v libx264 -preset medium -crf 23 -pix_fmt yuv420p
med26        |mp4 |bt709|-c:v libx264 -preset medium -crf 26 -pix_fmt yuv420p
medpsnr23    |mp4 |bt709|-c:v libx264 -preset medium -tune psnr -crf 23 -pix_fmt yuv420p
med25        |mp4 |bt709|-c:v libx264 -preset medium -crf 25 -pix_fmt yuv420p
medpsnr26    |mp4 |bt709|-c:v libx264 -preset medium -tune psnr -crf 26 -pix_fmt yuv420p
slow26       |mp4 |bt709|-c:v libx264 -preset slow -crf 26 -pix_fmt yuv420p
slow23-b8    |mp4 |bt709|-c:v libx264 -preset slow -tune psnr -crf 23 -pix_fmt yuv420p -x264-params keyint=700:bframes=8:b-adapt=2:ref=8:me=umh:subme=9:trellis=2
medpsnr23-nd |mp4 |bt709|-c:v libx264 -preset medium -tune psnr -crf 23 -pix_fmt yuv420p -x264-params no-deblock=1
medpsnr26-nd |mp4 |bt709|-c:v libx264 -preset medium -tune psnr -crf 26 -pix_fmt yuv420p -x264-params no-deblock=1
x265psnr26   |mp4 |bt709|-c:v libx265 -preset medium -tune psnr -crf 26 -pix_fmt yuv420p -tag:v hvc1
svt8-35      |mp4 |bt709|-c:v libsvtav1 -preset 8 -crf 35 -pix_fmt yuv420p
svt8-35-scm  |mp4 |bt709|-c:v libsvtav1 -preset 8 -crf 35 -svtav1-params scm=1 -pix_fmt yuv420p
svt8-43-scm  |mp4 |bt709|-c:v libsvtav1 -preset 8 -crf 43 -svtav1-params scm=1 -pix_fmt yuv420p
svt8-46-scm  |mp4 |bt709|-c:v libsvtav1 -preset 8 -crf 46 -svtav1-params scm=1 -pix_fmt yuv420p
svt9-42-scm  |mp4 |bt709|-c:v libsvtav1 -preset 9 -crf 42 -svtav1-params scm=1 -pix_fmt yuv420p
svt10-40-scm |mp4 |bt709|-c:v libsvtav1 -preset 10 -crf 40 -svtav1-params scm=1 -pix_fmt yuv420p
svt10-42-scm |mp4 |bt709|-c:v libsvtav1 -preset 10 -crf 42 -svtav1-params scm=1 -pix_fmt yuv420p
svt10-42-ncd |mp4 |bt709|-c:v libsvtav1 -preset 10 -crf 42 -svtav1-params scm=1:enable-cdef=0 -pix_fmt yuv420p
svt10-42-ntf |mp4 |bt709|-c:v libsvtav1 -preset 10 -crf 42 -svtav1-params scm=1:enable-tf=0 -pix_fmt yuv420p
svt10-45-scm |mp4 |bt709|-c:v libsvtav1 -preset 10 -crf 45 -svtav1-params scm=1 -pix_fmt yuv420p
svt12-40-scm |mp4 |bt709|-c:v libsvtav1 -preset 12 -crf 40 -svtav1-params scm=1 -pix_fmt yuv420p
wrt8-40      |webm|bt709|-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -row-mt 1 -crf 40 -b:v 0 -g 350 -pix_fmt yuv420p
wgood5-40    |webm|bt709|-c:v libvpx-vp9 -deadline good -cpu-used 5 -row-mt 1 -crf 40 -b:v 0 -g 350 -pix_fmt yuv420p
wsvt8-43-scm |webm|bt709|-c:v libsvtav1 -preset 8 -crf 43 -svtav1-params scm=1 -pix_fmt yuv420p
'

if [ -z "${FRAMES:-}" ] && [ -z "${SLICE:-}" ]; then
    FRAMES=$OUT/frames
    [ -f "$FRAMES/frame-015203.png" ] || "$BENICE" --data "$DATA" --seed 1 --frames "$FRAMES" --overwrite </dev/null >/dev/null
fi

# The pictures go to RGB at their own size first, exactly: swscale scales a palette
# picture through YUV with the BT.601 matrix whatever it is asked for, and under
# -reinit_filter 0 only a converter that re-evaluates its size at every frame (eval=frame)
# follows the change between 200 and 400 lines instead of resampling to the first size.
# Frames are paired by their number, in a time base of whole frames: Matroska keeps
# whole milliseconds, and paired by those a frame would be compared with its neighbour.
measure() {
    local video=$1 matrix=$2 log=$3
    local pictures=(-reinit_filter 0 -framerate 70 -i "$FRAMES/frame-%06d.png")
    [ -z "${SLICE:-}" ] || pictures=(-f rawvideo -pix_fmt rgb24 -video_size 320x400 -framerate 70 -i "$SOURCE")
    ffmpeg -hide_banner -nostdin -nostats -threads "$THREADS" -i "$video" "${pictures[@]}" \
        -filter_complex "[0:v]settb=1/70,setpts=N,format=yuv444p,split[d1][d2];[1:v]settb=1/70,setpts=N,scale=w=iw:h=ih:eval=frame,format=rgb24,scale=1600:1200:flags=neighbor:out_color_matrix=$matrix:out_range=tv,format=yuv444p,split[r1][r2];[d1][r1]psnr=shortest=1;[d2][r2]ssim=shortest=1" \
        -f null - 2>>"$log"
}

if [ "${1:-}" = --measure ]; then
    : >"$OUT/measure.log"
    measure "$2" "${3:-bt709}" "$OUT/measure.log" </dev/null
    grep -E 'PSNR y:|SSIM Y:' "$OUT/measure.log"
    exit
fi

# The RGB stream --record hands to ffmpeg (320x400, 200-line frames with doubled rows),
# taken from the program itself by an ffmpeg stand-in.
RAW=$OUT/show.rgb
if [ ! -s "$RAW" ] || [ ! -s "$OUT/trace.csv" ]; then
    mkdir -p "$OUT/stand-in"
    # It drains the sound's pipe too: left full, that pipe would hold the run still.
    printf '#!/bin/sh\nfor a; do [ "$a" = -version ] && exit 0; done\ncat <&3 >/dev/null &\nexec cat >"%s"\n' "$RAW" >"$OUT/stand-in/ffmpeg"
    chmod +x "$OUT/stand-in/ffmpeg"
    PATH=$OUT/stand-in:$PATH "$BENICE" --data "$DATA" --seed 1 --record "$OUT/stand-in.mp4" --overwrite \
        --trace "$OUT/trace.csv" </dev/null >/dev/null 2>&1 || true
fi
SOURCE=$RAW SUFFIX=
if [ -n "${SLICE:-}" ]; then
    SOURCE=$OUT/slice.rgb SUFFIX=-slice
    if [ ! -s "$SOURCE" ]; then
        : >"$SOURCE"
        # first,last frame of each scene from the trace (frame,time_ms,scene,...)
        awk -F, 'NR > 1 { if ($3 != scene) { if (scene != "") print first, $1 - 1; scene = $3; first = $1 } last = $1 }
                 END { print first, last }' "$OUT/trace.csv" |
            while read -r first last; do
                n=$(((last - first + 1) / 8))
                [ "$n" -gt 0 ] || continue
                dd if="$RAW" bs=384000 skip=$((first + (last - first + 1) / 2 - n / 2 - 1)) count="$n" status=none >>"$SOURCE"
            done
    fi
fi

run_row() {
    local name=$1 ext=$2 matrix=$3 opts=$4
    local video=$OUT/$name$SUFFIX.$ext log=$OUT/$name$SUFFIX.log
    local start end seconds
    # A row already encoded is measured again only (REMEASURE=1).
    if [ -n "${REMEASURE:-}" ] && [ -s "$OUT/$name$SUFFIX.tsv" ] && [ -s "$video" ]; then
        seconds=$(cut -f2 "$OUT/$name$SUFFIX.tsv")
        : >"$log"
    else
        start=$(date +%s.%N)
        # shellcheck disable=SC2086
        ffmpeg -hide_banner -nostdin -loglevel error -nostats -y -threads "$THREADS" \
            -f rawvideo -pix_fmt rgb24 -video_size 320x400 -framerate 70 -i "$SOURCE" \
            -vf "scale=1600:1200:flags=neighbor:out_color_matrix=$matrix:out_range=tv" \
            -threads "$THREADS" $opts "$video" 2>"$log"
        end=$(date +%s.%N)
        seconds=$(echo "$end - $start" | bc)
    fi
    measure "$video" "$matrix" "$log"
    local psnr ssim
    psnr=$(grep -o 'PSNR y:[0-9.inf]* .*' "$log" | tail -1)
    ssim=$(grep -o 'SSIM Y:[0-9.]* .*' "$log" | tail -1)
    printf '%s\t%.1f\t%s\t%s\t%s\t%s\t%s\n' "$name" "$seconds" "$(stat -c %s "$video")" \
        "$(sed 's/.*y:\([0-9.inf]*\).*/\1/' <<<"$psnr")" "$(sed 's/.*average:\([0-9.inf]*\).*/\1/' <<<"$psnr")" \
        "$(sed 's/.*Y:\([0-9.]*\).*/\1/' <<<"$ssim")" "$(sed 's/.*All:\([0-9.]*\).*/\1/' <<<"$ssim")" | tee "$OUT/$name$SUFFIX.tsv"
}

selected=("$@")
while IFS='|' read -r name ext matrix opts; do
    name=${name// /}
    ext=${ext// /}
    [ -n "$name" ] || continue
    if [ ${#selected[@]} -gt 0 ] && [[ ! " ${selected[*]} " == *" $name "* ]]; then continue; fi
    run_row "$name" "$ext" "$matrix" "$opts" </dev/null &
    while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do wait -n || true; done
done <<<"$ROWS"
wait
