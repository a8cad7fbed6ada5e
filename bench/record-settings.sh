#!/bin/bash
# Encoder settings for --record, measured: encode time, size, and quality against the
# exact frames (ffmpeg's psnr and ssim between the decoded video and the --frames
# pictures scaled nearest to the same size, both as yuv444p, over every frame).
#
#   bench/record-settings.sh [ROW...]                 rows by name; none: every row
#   bench/record-settings.sh --measure FILE [MATRIX]  quality of a 1600x1200 video that
#                                                     --record made (MATRIX: bt709)
#   bench/record-settings.sh --chunked [ROW...]       whole-show rows encoded in chunks at
#                                                     once and joined (CHUNKED_ROWS below)
#   bench/record-settings.sh --program NAME EXT [ARG...]
#                                                     the program itself: --record
#                                                     show.EXT --seed 1 ARG..., timed and
#                                                     measured as a chunked row, its
#                                                     decode checked
#
# Environment: BENICE (default build/benice), DATA (data), OUT (build/record-settings),
# FRAMES (a --frames directory of --seed 1; made when not given), THREADS (4 per ffmpeg),
# JOBS (rows encoded at once, 1), REMEASURE (set: rows already encoded are only measured),
# SLICE (set: a quick screen on the middle eighth of every scene, 1,897 frames, measured
# against the same frames as the program hands them to ffmpeg; sizes come out about an
# eighth of the whole show's).
# With --chunked: MEASURE_JOBS (chunks measured at once, one a processor), PLAN=online (the
# program's chunk rule, handed out in the show's order), REMEASURE as above.
# Prints one tab-separated line a row: name, encode seconds, bytes, PSNR-Y, PSNR average,
# SSIM-Y, SSIM all (--chunked: see report_chunked). The logs stay in OUT.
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

if [ -z "${FRAMES:-}" ] && [ -z "${SLICE:-}" ] && [ "${1:-}" != --chunked ] && [ "${1:-}" != --program ]; then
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
if [ ! -s "$RAW" ] || [ ! -s "$OUT/trace.csv" ] || [ ! -s "$OUT/show.pcm" ]; then
    mkdir -p "$OUT/stand-in"
    # It keeps the sound's pipe too: left full, that pipe would hold the run still.
    printf '#!/bin/sh\nfor a; do [ "$a" = -version ] && exit 0; done\ncat <&3 >"%s" &\nexec cat >"%s"\n' \
        "$OUT/show.pcm" "$RAW" >"$OUT/stand-in/ffmpeg"
    chmod +x "$OUT/stand-in/ffmpeg"
    # The mkv: one encoder, that takes the stream whole.
    PATH=$OUT/stand-in:$PATH "$BENICE" --data "$DATA" --seed 1 --record "$OUT/stand-in.mkv" --overwrite \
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

# Whole-show rows encoded as the program would: the show cut into chunks at scene cuts
# (and within a scene anywhere), one ffmpeg a chunk, as many at once as the row says,
# longest first, each chunk starting on a key frame; the sound encoded beside them; then one ffmpeg joins
# the chunks and the sound without re-encoding (concat demuxer). Every row reads the one
# raw stream made above, so rows differ in their encoding only.
#
# name | extension | chunks | encoders at once | picture (yuv: 1600x1200 BT.709 limited;
# rgb: the stream as it is, 320x400) | ffmpeg video options of each chunk
CHUNKED_ROWS='
c1-svt8-43         |mp4 |1 |1 |yuv|-c:v libsvtav1 -preset 8 -crf 43 -svtav1-params scm=1 -pix_fmt yuv420p
c60-svt8-43        |mp4 |60|15|yuv|-c:v libsvtav1 -preset 8 -crf 43 -svtav1-params scm=1:lp=1 -pix_fmt yuv420p
c64-svt9-43        |mp4 |64|15|yuv|-c:v libsvtav1 -preset 9 -crf 43 -svtav1-params scm=1:lp=1 -pix_fmt yuv420p
c64-svt9-45        |mp4 |64|15|yuv|-c:v libsvtav1 -preset 9 -crf 45 -svtav1-params scm=1:lp=1 -pix_fmt yuv420p
c30-svt10-42       |mp4 |30|15|yuv|-c:v libsvtav1 -preset 10 -crf 42 -svtav1-params scm=1:lp=1 -pix_fmt yuv420p
c30-svt11-40       |mp4 |30|15|yuv|-c:v libsvtav1 -preset 11 -crf 40 -svtav1-params scm=1:lp=1 -pix_fmt yuv420p
c30-svt11-43       |mp4 |30|15|yuv|-c:v libsvtav1 -preset 11 -crf 43 -svtav1-params scm=1:lp=1 -pix_fmt yuv420p
c60-svt11-43       |mp4 |60|15|yuv|-c:v libsvtav1 -preset 11 -crf 43 -svtav1-params scm=1:lp=1 -pix_fmt yuv420p
c60-svt12-40       |mp4 |60|15|yuv|-c:v libsvtav1 -preset 12 -crf 40 -svtav1-params scm=1:lp=1 -pix_fmt yuv420p
c120-svt12-38      |mp4 |120|15|yuv|-c:v libsvtav1 -preset 12 -crf 38 -svtav1-params scm=1:lp=1 -pix_fmt yuv420p
c15-svt12-38       |mp4 |15|15|yuv|-c:v libsvtav1 -preset 12 -crf 38 -svtav1-params scm=1:lp=1 -pix_fmt yuv420p
c30-svt12-38       |mp4 |30|15|yuv|-c:v libsvtav1 -preset 12 -crf 38 -svtav1-params scm=1:lp=1 -pix_fmt yuv420p
c30-wsvt12-38      |webm|30|15|yuv|-c:v libsvtav1 -preset 12 -crf 38 -svtav1-params scm=1:lp=1 -pix_fmt yuv420p
c1-x264med23-444   |mkv |1 |1 |yuv|-c:v libx264 -preset medium -crf 23 -pix_fmt yuv444p
c30-x264med23-444  |mkv |30|15|yuv|-c:v libx264 -preset medium -crf 23 -threads 1 -pix_fmt yuv444p
c1-lossless        |mkv |1 |1 |rgb|-c:v libx264rgb -qp 0 -preset medium -pix_fmt rgb24
c15-lossless       |mkv |15|15|rgb|-c:v libx264rgb -qp 0 -preset medium -threads 1 -pix_fmt rgb24
'

# First frame and frame count of each of `$1` chunks: the scenes from the trace (a scene
# shorter than a second joins the one before it), then each scene cut into as many equal
# stretches as keeps the longest stretch of the show shortest. With PLAN=online, the rule
# a recording follows as the show is rendered, for `$2` encoders: each scene on its own
# (one under a second goes with the next) in the fewest equal stretches no longer than a
# quarter of an encoder's share of the show (PLAN_FRAMES: of a show that long), or two
# seconds.
plan_chunks() {
    if [ "${PLAN:-}" = online ]; then
        awk -F, -v encoders="$2" -v fps=70 -v planned="${PLAN_FRAMES:-0}" '
            function close_scene(next_first,   len, parts, p) {
                len = next_first - first
                parts = int((len + longest - 1) / longest)
                for (p = 0; p < parts; p++)
                    print first + int(len * p / parts), int(len * (p + 1) / parts) - int(len * p / parts)
                first = next_first
            }
            NR > 1 { frames = $1; if ($3 != scene) { scene = $3; starts[++k] = $1 } }
            END {
                show = planned > 0 ? planned : frames
                longest = int((show + 4 * encoders - 1) / (4 * encoders))
                if (longest < 2 * fps) longest = 2 * fps
                first = 1
                for (i = 2; i <= k; i++) if (starts[i] - first >= fps) close_scene(starts[i])
                close_scene(frames + 1)
            }' "$OUT/trace.csv"
        return
    fi
    # one chunk: the show whole, as one ffmpeg encodes it today
    if [ "$1" -le 1 ]; then
        awk -F, 'END { print 1, $1 }' "$OUT/trace.csv"
        return
    fi
    awk -F, -v n="$1" -v fps=70 '
        NR > 1 { if ($3 != scene) { scene = $3; starts[++k] = $1 } last = $1 }
        END {
            for (i = 1; i <= k; i++) {
                end = i < k ? starts[i + 1] - 1 : last
                if (m > 0 && end - starts[i] + 1 < fps) { len[m] += end - starts[i] + 1; continue }
                first[++m] = starts[i]; len[m] = end - starts[i] + 1
            }
            for (i = 1; i <= m; i++) parts[i] = 1
            for (total = m; total < n; total++) {
                best = 1
                for (i = 2; i <= m; i++) if (len[i] / parts[i] > len[best] / parts[best]) best = i
                parts[best]++
            }
            for (i = 1; i <= m; i++)
                for (j = 0; j < parts[i]; j++) {
                    a = int(len[i] * j / parts[i]); b = int(len[i] * (j + 1) / parts[i])
                    print first[i] + a, b - a
                }
        }' "$OUT/trace.csv"
}

# Largest size of directory $1 while the file $2 does not exist, in bytes, into $3.
watch_disk() {
    local dir=$1 stop=$2 into=$3 peak=0 now
    while [ ! -e "$stop" ]; do
        now=$(du -sb "$dir" 2>/dev/null | cut -f1)
        [ "${now:-0}" -le "$peak" ] || peak=$now
        echo "$peak" >"$into"
        sleep 0.2
    done
}

# Encodes chunk $3 (first frame $4, $5 frames) of the row into directory $1 (extension $2).
encode_chunk() {
    local dir=$1 ext=$2 index=$3 first=$4 count=$5 picture=$6 opts=$7
    local filter=(-vf "scale=1600:1200:flags=neighbor:out_color_matrix=bt709:out_range=tv,setsar=1")
    local tags=(-color_primaries bt709 -color_trc bt709 -colorspace bt709 -color_range tv)
    if [ "$picture" = rgb ]; then
        filter=()
        tags=(-aspect 4:3 -color_primaries bt709 -color_trc iec61966-2-1 -colorspace rgb -color_range pc)
    fi
    dd if="$RAW" bs=384000 skip=$((first - 1)) count="$count" status=none |
        # shellcheck disable=SC2086
        SVT_LOG=1 ffmpeg -hide_banner -nostdin -loglevel error -nostats -y \
            -f rawvideo -pix_fmt rgb24 -video_size 320x400 -framerate 70 -i - "${filter[@]}" \
            $opts "${tags[@]}" "$dir/chunk-$index.$ext" 2>"$dir/chunk-$index.log" || touch "$dir/failed"
}

# Quality of the joined video against the raw stream, the chunks measured at once, each
# from a seek to a quarter of a frame before its first frame's time (what comes before
# that point is decoded and dropped: Matroska, sought straight to the key frame, handed
# frames out of place), per frame into
# psnr-N.txt/ssim-N.txt; the whole show's PSNR-Y of the mean squared error, SSIM-Y of the
# mean, and the frames compared. A rgb row is compared as RGB and is exact or not.
measure_chunks() {
    local dir=$1 video=$2 picture=$3 index=0 first count seek
    while read -r first count; do
        index=$((index + 1))
        seek=()
        [ "$first" -eq 1 ] || seek=(-ss "$(awk -F, -v n="$first" 'NR == n { printf "%.6f", $1 - 0.25 / 70 }' "$dir/packets.csv")")
        local ref="[1:v]settb=1/70,setpts=N,scale=1600:1200:flags=neighbor:out_color_matrix=bt709:out_range=tv,format=yuv444p,extractplanes=y,split[r1][r2]"
        local dec="[0:v]settb=1/70,setpts=N,format=yuv444p,extractplanes=y,split[d1][d2]"
        if [ "$picture" = rgb ]; then
            ref="[1:v]settb=1/70,setpts=N,format=gbrp,split[r1][r2]"
            dec="[0:v]settb=1/70,setpts=N,format=gbrp,split[d1][d2]"
        fi
        dd if="$RAW" bs=384000 skip=$((first - 1)) count="$count" status=none |
            ffmpeg -hide_banner -nostdin -nostats -threads 2 "${seek[@]}" -i "$video" \
                -f rawvideo -pix_fmt rgb24 -video_size 320x400 -framerate 70 -i - \
                -filter_complex "$dec;$ref;[d1][r1]psnr=shortest=1:stats_file=$dir/psnr-$index.txt;[d2][r2]ssim=shortest=1:stats_file=$dir/ssim-$index.txt" \
                -an -f null - 2>"$dir/measure-$index.log" &
        while [ "$(jobs -rp | wc -l)" -ge "$MEASURE_JOBS" ]; do wait -n || true; done
    done <"$dir/chunks.txt"
    wait
    for ((i = 1; i <= index; i++)); do cat "$dir/psnr-$i.txt"; done | awk '
        { for (f = 1; f <= NF; f++) if ($f ~ /^mse_(y|avg):/) { split($f, v, ":"); mse[v[1]] += v[2] } n++ }
        END { m = ("mse_y" in mse ? mse["mse_y"] : mse["mse_avg"]) / n; printf "%s\t", (m > 0 ? sprintf("%.3f", 10 * log(255 * 255 / m) / log(10)) : "inf")
              printf "%d\n", n }' >"$dir/psnr.sum"
    for ((i = 1; i <= index; i++)); do cat "$dir/ssim-$i.txt"; done | awk '
        { for (f = 1; f <= NF; f++) if ($f ~ /^(Y|All):/) { split($f, v, ":"); sum[v[1]] += v[2] } n++ }
        END { printf "%.4f\n", ("Y" in sum ? sum["Y"] : sum["All"]) / n }' >"$dir/ssim.sum"
}

# The video packets of $1 into $2/packets.csv (time, flags), in decoding order: a chunk's
# first packet is its first frame.
probe_packets() {
    ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,flags -of csv=p=0 "$1" >"$2/packets.csv"
}

# Key frames, how many of them are the first frames of the chunks in $1/chunks.txt, and
# how many frames are shown more than a millisecond from their place at 70 a second
# (Matroska keeps whole milliseconds).
key_frames() {
    awk -F'[ ,]' 'NR == FNR { start[$1] = 1; next } { n++ } $2 ~ /K/ { k++; if (n in start) at++ }
                  END { printf "%d %d ", k, at }' "$1/chunks.txt" "$1/packets.csv"
    cut -d, -f1 "$1/packets.csv" | sort -g | awk '{ d = $1 - (NR - 1) / 70; if (d > 0.001 || d < -0.001) off++ }
                                                 END { printf "%d\n", off }'
}

# CPU seconds the whole machine has been busy since it started.
busy_seconds() {
    awk -v hz="$(getconf CLK_TCK)" '$1 == "cpu" { print ($2 + $3 + $4 + $7 + $8 + $9) / hz }' /proc/stat
}

run_chunked() {
    local name=$1 ext=$2 chunks=$3 jobs=$4 picture=$5 opts=$6
    local dir=$OUT/chunked/$name audio output=$OUT/chunked/$name/show.$ext
    case $ext in
    mp4) audio=(-c:a aac -b:a 192k "$dir/sound.m4a") ;;
    webm) audio=(-c:a libopus -b:a 160k -ar 48000 "$dir/sound.webm") ;;
    *) audio=(-c:a flac "$dir/sound.mka") ;;
    esac
    local muxer=(-f matroska)
    [ "$ext" = mp4 ] && muxer=(-movflags +faststart -f mp4)
    [ "$ext" = webm ] && muxer=(-f webm)
    local load_before load_after times peak
    # A row already encoded is measured again only (REMEASURE=1).
    if [ -n "${REMEASURE:-}" ] && [ -s "$OUT/chunked/$name.tsv" ] && [ -s "$output" ]; then
        report_chunked "$name" "$dir" "$output" "$picture" "$(cut -f2-3 "$OUT/chunked/$name.tsv")" \
            "$(cut -f8 "$OUT/chunked/$name.tsv")" "$(cut -f10 "$OUT/chunked/$name.tsv")"
        return
    fi
    rm -rf "$dir"
    mkdir -p "$dir"
    plan_chunks "$chunks" "$jobs" >"$dir/chunks.txt"
    load_before=$(cut -d' ' -f1-3 /proc/loadavg)
    local busy_before busy_after
    busy_before=$(busy_seconds)
    watch_disk "$dir" "$dir/done" "$dir/peak" &
    local watcher=$!
    local TIMEFORMAT='%R %U %S'
    times=$({ time {
        ffmpeg -hide_banner -nostdin -loglevel error -nostats -y -f s16le -ar 44100 -ac 2 -i "$SOUND" \
            "${audio[@]}" 2>"$dir/sound.log" &
        local index=0 first count
        # longest first, so that the last to finish is a short one; or in the show's order,
        # as a recording hands them out
        local order=(sort -k3,3nr)
        [ "${PLAN:-}" != online ] || order=(cat)
        while read -r index first count; do
            encode_chunk "$dir" "$ext" "$index" "$first" "$count" "$picture" "$opts" &
            while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
        done < <(awk '{ printf "%02d %s %s\n", NR, $1, $2 }' "$dir/chunks.txt" | "${order[@]}")
        wait
        # Each chunk's length given exactly: read from the file it would be whole milliseconds
        # (the mp4 movie header's, Matroska's), and the joins would drift by up to one a chunk.
        awk -v ext="$ext" '{ printf "file '\''chunk-%02d.%s'\''\nduration %.6f\n", NR, ext, $2 / 70 }' \
            "$dir/chunks.txt" >"$dir/list.txt"
        ffmpeg -hide_banner -nostdin -loglevel error -nostats -y -f concat -safe 0 -i "$dir/list.txt" \
            -i "${audio[-1]}" -map 0:v -map 1:a -c copy "${muxer[@]}" "$output" 2>"$dir/join.log" ||
            touch "$dir/failed"
    } 2>&3; } 3>&2 2>&1)
    load_after=$(cut -d' ' -f1-3 /proc/loadavg)
    busy_after=$(busy_seconds)
    touch "$dir/done"
    wait "$watcher" || true
    if [ -e "$dir/failed" ]; then
        echo "$name: an ffmpeg failed (the logs in $dir)" >&2
        return 1
    fi
    peak=$(cat "$dir/peak")
    local wall user sys
    read -r wall user sys <<<"$times"
    local cpu others
    cpu=$(echo "$user + $sys" | bc)
    others=$(echo "$busy_after - $busy_before - $cpu" | bc)
    report_chunked "$name" "$dir" "$output" "$picture" "$wall"$'\t'"$cpu" "$peak" \
        "$load_before | $load_after | others ${others%.*} s"
}

# The row's line: name, wall and CPU seconds, bytes, PSNR-Y, SSIM-Y, frames compared, peak
# disk bytes, key frames, those at chunk starts and frames off their time, load averages
# before | after and the CPU seconds that others used meanwhile.
report_chunked() {
    local name=$1 dir=$2 output=$3 picture=$4 times=$5 peak=$6 load=$7
    # A program run has probed its video already, for the stretches it is measured over.
    [ "$dir/packets.csv" -nt "$output" ] || probe_packets "$output" "$dir"
    measure_chunks "$dir" "$output" "$picture"
    local psnr frames ssim keys
    read -r psnr frames <"$dir/psnr.sum"
    ssim=$(cat "$dir/ssim.sum")
    keys=$(key_frames "$dir")
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$times" "$(stat -c %s "$output")" "$psnr" "$ssim" \
        "$frames" "$peak" "$keys" "$load" | tee "$OUT/chunked/$name.tsv"
}

# The program's own recording, as a user makes it: wall and CPU time (the program and
# every ffmpeg it waited for), the peak disk of its directory, then the row's measures;
# the chunks measured at once are the stretches between key frames; and every frame
# decoded, the decoder's warnings counted (the line's last field).
run_program() {
    local name=$1 ext=$2
    shift 2
    local dir=$OUT/program/$name output=$OUT/program/$name/show.$ext picture=yuv
    [[ " $* " != *" --lossless "* ]] || picture=rgb
    # A run already made is measured again only (REMEASURE=1).
    if [ -n "${REMEASURE:-}" ] && [ -s "$OUT/chunked/program-$name.tsv" ] && [ -s "$output" ]; then
        local row
        row=$(cat "$OUT/chunked/program-$name.tsv")
        measure_program "$name" "$dir" "$output" "$picture" "$(cut -f2-3 <<<"$row")" "$(cut -f8 <<<"$row")" \
            "$(cut -f10 <<<"$row")"
        return
    fi
    rm -rf "$dir"
    mkdir -p "$dir"
    local load_before load_after busy_before busy_after times
    load_before=$(cut -d' ' -f1-3 /proc/loadavg)
    busy_before=$(busy_seconds)
    watch_disk "$dir" "$dir/done" "$dir/peak" &
    local watcher=$!
    local TIMEFORMAT='%R %U %S'
    times=$({ time "$BENICE" --data "$DATA" --seed 1 --record "$output" "$@" </dev/null >/dev/null 2>"$dir/run.log"; } 2>&1)
    load_after=$(cut -d' ' -f1-3 /proc/loadavg)
    busy_after=$(busy_seconds)
    touch "$dir/done"
    wait "$watcher" || true
    [ -s "$output" ] || { echo "$name: no $output (the log: $dir/run.log)" >&2; return 1; }
    local wall user sys cpu others
    read -r wall user sys <<<"$times"
    cpu=$(echo "$user + $sys" | bc)
    others=$(echo "$busy_after - $busy_before - $cpu" | bc)
    measure_program "$name" "$dir" "$output" "$picture" "$wall"$'\t'"$cpu" "$(cat "$dir/peak")" \
        "$load_before | $load_after | others ${others%.*} s"
}

# The row of a program run: measured over the stretches between its key frames (a seek
# anywhere else hands Matroska's frames out of place); the key frames at the starts of
# the program's chunks (its rule, for a show of 218 s, on the processors it may use) and
# the decoder's warnings follow the load.
measure_program() {
    local name=$1 dir=$2 output=$3 picture=$4 times=$5 peak=$6 load=$7
    probe_packets "$output" "$dir"
    awk -F, '$2 ~ /K/ { if (first) print first, NR - first; first = NR } END { print first, NR - first + 1 }' \
        "$dir/packets.csv" >"$dir/chunks.txt"
    PLAN=online PLAN_FRAMES=$((218 * 70)) plan_chunks 0 "$(nproc)" >"$dir/plan.txt"
    local joins warnings
    joins=$(awk -F'[ ,]' 'NR == FNR { start[$1] = 1; planned++; next } { n++ } $2 ~ /K/ && (n in start) { at++ }
                          END { printf "%d of the %d chunk starts key frames", at, planned }' "$dir/plan.txt" "$dir/packets.csv")
    warnings=$(ffmpeg -hide_banner -nostdin -v warning -i "$output" -f null - 2>&1 | tee "$dir/decode.log" | wc -l)
    mkdir -p "$OUT/chunked"
    report_chunked "program-$name" "$dir" "$output" "$picture" "$times" "$peak" \
        "${load%%$'\t'*}"$'\t'"$joins; decode warnings $warnings"
}

if [ "${1:-}" = --program ]; then
    MEASURE_JOBS=${MEASURE_JOBS:-$(nproc)}
    run_program "${@:2}"
    exit
fi

if [ "${1:-}" = --chunked ]; then
    shift
    MEASURE_JOBS=${MEASURE_JOBS:-$(nproc)}
    SOUND=$OUT/show.pcm
    mkdir -p "$OUT/chunked"
    while IFS='|' read -r name ext chunks jobs picture opts; do
        name=${name// /}
        [ -n "$name" ] || continue
        if [ $# -gt 0 ] && [[ ! " $* " == *" $name "* ]]; then continue; fi
        [ "${PLAN:-}" != online ] || name=$name-online
        run_chunked "$name" "${ext// /}" "${chunks// /}" "${jobs// /}" "${picture// /}" "$opts" </dev/null
    done <<<"$CHUNKED_ROWS"
    exit
fi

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
