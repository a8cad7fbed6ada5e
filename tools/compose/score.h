// The score notation: phrases of rows for one channel, patterns made of phrases, the order.
//
//   phrase NAME  TOKEN ...        one token a row; may run over several lines
//   pattern NAME                  then one line per channel (1..4) that plays:
//     1 ITEM ...                  ITEM = PHRASE, PHRASE+N / PHRASE-N (semitones), then
//                                 =HH (volume of its notes that carry no effect, hex)
//                                 and *K (repeated); [ TOKEN ... ] writes rows in place,
//                                 [ TOKEN ... ]*K repeats them
//   order NAME ...                the song, one pattern a position
//
// TOKEN: "."  empty row              "C-2", "F#1"  note (octaves 1..3)
//        "@inst"  sets the instrument of the notes that follow in the phrase
//        a drum letter of the kit (k s h o x t r), its own instrument and note
//        any of them followed by "/EPP": effect E (hex) with parameter PP; "/C20" alone
//        is an effect on an empty row.  "*K" after a token repeats it K times.
// Effects B, D, E and F are refused: players disagree on them, and the song keeps one pace.
// "|" separates bars for the eye; "//" starts a comment. Every channel has 64 rows.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

#include "modwriter.h"

namespace compose {

struct ScoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Instrument keys in slot order (slot = index + 1): the names "@inst" may use.
// Throws ScoreError naming the line of any fault.
void ParseScore(const std::string& text, const std::vector<std::string>& instruments,
                std::vector<modwriter::Pattern>& patterns, std::vector<uint8_t>& order);

}  // namespace compose
