/*
 * Turns module bytes into PCM with libxmp and stores PCM as a WAV file. RenderModule holds the
 * libxmp context for the whole call: load, start, play and release follow in that order, and both
 * failure exits undo what was set up so far. WriteWav needs no libxmp and takes the same
 * interleaved samples.
 */
#include "render.h"

#include <xmp.h>

#include <cstdio>

namespace compose {

Rendering RenderModule(const std::vector<uint8_t>& bytes, int rate, std::string& error, int solo)
{
    Rendering out;
    xmp_context context = xmp_create_context();
    if (xmp_load_module_from_memory(context, bytes.data(), long(bytes.size())) != 0) {
        error = "libxmp cannot load the module";
        xmp_free_context(context);
        return out;
    }
    xmp_module_info info;
    xmp_get_module_info(context, &info);
    if (xmp_start_player(context, rate, 0) != 0) {
        error = "libxmp cannot start the player";
        xmp_release_module(context);
        xmp_free_context(context);
        return out;
    }
    xmp_set_player(context, XMP_PLAYER_MODE, XMP_MODE_PROTRACKER);
    if (solo >= 0)
        for (int c = 0; c < 4; c++) xmp_channel_mute(context, c, c != solo);
    // Copied now because info.mod belongs to the context; a non-empty Type also tells the caller
    // that rendering worked.
    out.Type = info.mod->type;
    size_t frames = 0;
    int lastPosition = 0;
    while (xmp_play_frame(context) == 0) {
        xmp_frame_info frame;
        xmp_get_frame_info(context, &frame);
        // The wrap to the restart position ends the pass; so would any jump backwards.
        if (frame.loop_count > 0 || frame.pos < lastPosition) break;
        lastPosition = frame.pos;
        // Recorded before this tick's audio is counted. With 882-frame ticks and six ticks a row,
        // the second row starts at frame 5292.
        if (frame.frame == 0) out.Rows.push_back({frame.pos, frame.row, frames});
        const int16_t* samples = static_cast<const int16_t*>(frame.buffer);
        size_t count = size_t(frame.buffer_size) / sizeof(int16_t);
        out.Audio.insert(out.Audio.end(), samples, samples + count);
        frames += count / 2;
    }
    xmp_end_player(context);
    xmp_release_module(context);
    xmp_free_context(context);
    return out;
}

static void PutLe(FILE* file, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++) std::fputc(int((value >> (8 * i)) & 0xFF), file);
}

bool WriteWav(const std::string& path, const std::vector<int16_t>& stereo, int rate)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    uint32_t dataBytes = uint32_t(stereo.size() * 2);
    std::fputs("RIFF", file);
    // The RIFF size leaves out its own first 8 bytes of the 44-byte header.
    PutLe(file, 36 + dataBytes, 4);
    std::fputs("WAVEfmt ", file);
    PutLe(file, 16, 4);
    PutLe(file, 1, 2);  // PCM
    PutLe(file, 2, 2);
    PutLe(file, uint32_t(rate), 4);
    PutLe(file, uint32_t(rate) * 4, 4);
    PutLe(file, 4, 2);
    PutLe(file, 16, 2);
    std::fputs("data", file);
    PutLe(file, dataBytes, 4);
    for (int16_t s : stereo) PutLe(file, uint16_t(s), 2);
    bool ok = !std::ferror(file);
    // fclose comes first so that the file is closed even after a write error, and its last flush
    // counts too.
    return std::fclose(file) == 0 && ok;
}

}  // namespace compose
