/*
 * Builds a module as one byte vector in memory and then writes that vector to disk. WriteModule
 * first checks the counts and the order list, then appends title, 31 sample headers, order table,
 * tag, pattern cells and sample data, each at the place the format fixes. Input it rejects raises
 * an exception, sometimes after part of the vector is filled. SaveModule builds the full image
 * before it opens the file, so a rejected module leaves an existing file untouched; file errors
 * come back as false.
 */
#include "modwriter.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace modwriter {

// Each row is one octave, about half the periods of the row before: 856, 428, 214 for C.
static const uint16_t PeriodTable[3][12] = {
    {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453},
    {428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226},
    {214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113},
};

uint16_t NotePeriod(int octave, int semitone)
{
    if (octave < 1 || octave > 3 || semitone < 0 || semitone > 11)
        throw std::out_of_range("note outside the three ProTracker octaves");
    return PeriodTable[octave - 1][semitone];
}

// Fills a fixed-width field: longer text is cut, shorter text is padded with zeros, and text that
// fills the field gets no terminator.
static void PutText(std::vector<uint8_t>& out, const std::string& text, size_t size)
{
    for (size_t i = 0; i < size; i++) out.push_back(i < text.size() ? uint8_t(text[i]) : 0);
}

// High byte first, so 428 becomes 01 AC. Bits above the low 16 are dropped, so callers must check
// the range.
static void PutWord(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

std::vector<uint8_t> WriteModule(const Module& module)
{
    if (module.Samples.size() > 31) throw std::invalid_argument("more than 31 samples");
    if (module.Patterns.empty() || module.Patterns.size() > 64) throw std::invalid_argument("1..64 patterns");
    if (module.Order.empty() || module.Order.size() > 128) throw std::invalid_argument("1..128 orders");
    for (uint8_t p : module.Order)
        if (p >= module.Patterns.size()) throw std::invalid_argument("order names a missing pattern");
    // Players count the patterns from the highest order entry, and a pattern that is never
    // played is dead weight some players warn about: every pattern must be used.
    std::vector<bool> used(module.Patterns.size(), false);
    for (uint8_t p : module.Order) used[p] = true;
    if (std::find(used.begin(), used.end(), false) != used.end())
        throw std::invalid_argument("a pattern that no order entry uses");

    // One entry per slot, filled with the headers and written after the patterns; an empty slot
    // adds no bytes.
    std::vector<std::vector<int8_t>> data;
    std::vector<uint8_t> out;
    PutText(out, module.Title, 20);
    for (size_t s = 0; s < 31; s++) {
        if (s >= module.Samples.size() || module.Samples[s].Data.empty()) {
            PutText(out, s < module.Samples.size() ? module.Samples[s].Name : "", 22);
            PutWord(out, 0);
            out.push_back(0);
            out.push_back(0);
            PutWord(out, 0);
            PutWord(out, 1);
            data.emplace_back();
            continue;
        }
        const Sample& sample = module.Samples[s];
        if (sample.Finetune < -8 || sample.Finetune > 7) throw std::invalid_argument("finetune outside -8..7");
        if (sample.LoopStart % 2 || sample.LoopLength % 2) throw std::invalid_argument("odd loop start or length");
        // Players read a one-word loop as "not looped", which needs the first word silent.
        if (sample.LoopLength == 2) throw std::invalid_argument("a loop of one word");
        // Works on a copy, since padding and zeroing must not change the caller's sample.
        std::vector<int8_t> bytes = sample.Data;
        // Padding comes before the loop check, so a loop may end on the added byte: 5 bytes with
        // loop start 2 and length 4 pass as 6. It also guarantees the two bytes zeroed below.
        if (bytes.size() % 2) bytes.push_back(0);
        if (bytes.size() > 131070) throw std::invalid_argument("sample longer than 65535 words");
        uint32_t loopStart = sample.LoopStart / 2, loopLength = sample.LoopLength / 2;
        if (loopLength == 0) {
            loopStart = 0;
            loopLength = 1;
            bytes[0] = 0;
            bytes[1] = 0;
        } else if ((loopStart + loopLength) * 2 > bytes.size()) {
            throw std::invalid_argument("loop beyond the sample's end");
        }
        PutText(out, sample.Name, 22);
        PutWord(out, uint32_t(bytes.size() / 2));
        // Stored as a four-bit two's complement value: -1 becomes 15, -8 becomes 8.
        out.push_back(uint8_t(sample.Finetune & 0x0F));
        out.push_back(std::min<uint8_t>(sample.Volume, 64));
        PutWord(out, loopStart);
        PutWord(out, loopLength);
        data.push_back(std::move(bytes));
    }
    out.push_back(uint8_t(module.Order.size()));
    out.push_back(module.Restart);
    for (size_t i = 0; i < 128; i++) out.push_back(i < module.Order.size() ? module.Order[i] : 0);
    PutText(out, "M.K.", 4);
    for (const Pattern& pattern : module.Patterns) {
        for (const auto& row : pattern) {
            for (const Cell& cell : row) {
                if (cell.Period != 0 && (cell.Period < 108 || cell.Period > 907))
                    throw std::invalid_argument("period outside 108..907");
                if (cell.Sample > 31 || cell.Effect > 15) throw std::invalid_argument("bad cell");
                // The sample number is split around the 12-bit period: sample 17, period 428,
                // effect 12 give 11 AC 1C, then the parameter.
                out.push_back(uint8_t((cell.Sample & 0xF0) | (cell.Period >> 8)));
                out.push_back(uint8_t(cell.Period));
                out.push_back(uint8_t(((cell.Sample & 0x0F) << 4) | cell.Effect));
                out.push_back(cell.Param);
            }
        }
    }
    for (const auto& bytes : data)
        for (int8_t b : bytes) out.push_back(uint8_t(b));
    return out;
}

bool SaveModule(const Module& module, const std::string& path)
{
    std::vector<uint8_t> bytes = WriteModule(module);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that it runs even after a short write; its own failure counts too, as
    // buffered bytes may only reach the disk here.
    return std::fclose(file) == 0 && ok;
}

}  // namespace modwriter
