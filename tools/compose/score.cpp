/*
 * Turns score text into numbered patterns and an order list, in two stages. Parser::Parse walks
 * the text once, expands phrases into rows and keeps patterns under their names; ParseScore then
 * resolves the names in the order and converts rows to cells. Phrase text goes through ParseToken,
 * while a channel line goes through ParseChannel, which hands bracketed groups to ParseTokens and
 * phrase references to AppendItem. References copy rows at once, so a phrase must stand before the
 * pattern that uses it, but the order may name patterns defined later.
 */
#include "score.h"

#include <map>
#include <sstream>

#include "synth.h"

namespace compose {

namespace {

struct Row {
    int Note = -1;        // 0..35 from C-1, -1 = none
    int Instrument = 0;   // 1..31, 0 = none
    bool Fixed = false;   // a drum: never transposed
    int Effect = 0, Param = 0;
};

struct Drum {
    char Letter;
    const char* Instrument;
    int Note;
};
// The kit: each drum at the note its sample was made for.
const Drum Kit[] = {
    {'k', "kick", KickNote}, {'s', "snare", DrumNote}, {'h', "hat", DrumNote}, {'o', "openhat", DrumNote},
    {'x', "hit", DrumNote},  {'t', "tom", KickNote},   {'r', "riser", KickNote},
};

// State of one parse. Instruments is a reference, so the caller's key list must outlive the
// parser. Line is advanced by Parse and read by Fail, which is how a helper deep in a token can
// report its place without being passed a line number.
struct Parser {
    const std::vector<std::string>& Instruments;
    std::map<std::string, std::vector<Row>> Phrases;
    std::map<std::string, std::array<std::vector<Row>, modwriter::Channels>> Patterns;
    std::vector<std::string> PatternOrder;  // definition order, for the "never played" check
    std::vector<std::string> Order;
    int Line = 0;

    [[noreturn]] void Fail(const std::string& what) const
    {
        throw ScoreError("score line " + std::to_string(Line) + ": " + what);
    }

    // Slots count from 1 because 0 in a row means no instrument; the first key is slot 1.
    int InstrumentSlot(const std::string& key) const
    {
        for (size_t i = 0; i < Instruments.size(); i++)
            if (Instruments[i] == key) return int(i) + 1;
        Fail("unknown instrument \"" + key + "\"");
    }

    static int Hex(char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    }

    // Splits "X*K" into X and K (K = 1 without a star).
    int Repeat(std::string& token) const
    {
        size_t star = token.find('*');
        if (star == std::string::npos) return 1;
        std::string count = token.substr(star + 1);
        token.resize(star);
        // The two-digit limit is checked before stoi, so the conversion cannot overflow; counts
        // run from 1 to 99.
        if (count.empty() || count.size() > 2 || count.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(count) < 1)
            Fail("bad repeat count \"" + count + "\"");
        return std::stoi(count);
    }

    // Gives 0..35 counted from C-1. G#2 is 7 + 1 for the semitone plus 12 for the octave, so 20;
    // B-3 is 11 + 24 = 35. E# and B# are refused, which also keeps a sharp from spilling into the
    // next octave.
    int ParseNote(const std::string& text) const
    {
        static const int Semitones[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
        if (text.size() != 3 || text[0] < 'A' || text[0] > 'G' || (text[1] != '-' && text[1] != '#') ||
            text[2] < '1' || text[2] > '3')
            Fail("bad note \"" + text + "\"");
        int semitone = Semitones[text[0] - 'A'] + (text[1] == '#');
        if (text[1] == '#' && (text[0] == 'E' || text[0] == 'B')) Fail("bad note \"" + text + "\"");
        return (text[2] - '1') * 12 + semitone;
    }

    // One token to rows; `instrument` is the phrase's current "@inst".
    void ParseToken(std::string token, int& instrument, std::vector<Row>& rows) const
    {
        if (token == "|") return;
        // The count comes off first, so the rest of the token has one shape. "/442*7" gives seven
        // rows with an empty head, effect 4 and parameter 4 * 16 + 2 = 66.
        int count = Repeat(token);
        if (token.size() > 1 && token[0] == '@') {
            if (count != 1) Fail("an instrument cannot repeat");
            instrument = InstrumentSlot(token.substr(1));
            return;
        }
        Row row;
        size_t slash = token.find('/');
        std::string head = token.substr(0, slash);
        if (slash != std::string::npos) {
            std::string fx = token.substr(slash + 1);
            if (fx.size() != 3 || Hex(fx[0]) < 0 || Hex(fx[1]) < 0 || Hex(fx[2]) < 0) Fail("bad effect \"" + fx + "\"");
            row.Effect = Hex(fx[0]);
            row.Param = Hex(fx[1]) * 16 + Hex(fx[2]);
            if (row.Effect == 0xB || row.Effect == 0xD || row.Effect == 0xE || row.Effect == 0xF)
                Fail("effect " + fx + " is not for this song: players disagree on it, or it changes the pace");
        }
        if (head.size() == 1 && head != ".") {
            const Drum* drum = nullptr;
            for (const Drum& d : Kit)
                if (d.Letter == head[0]) drum = &d;
            if (!drum) Fail("unknown drum \"" + head + "\"");
            row.Note = drum->Note;
            row.Instrument = InstrumentSlot(drum->Instrument);
            // Only drum letters set this. A pitched note such as "@tom G-3" stays movable by a
            // phrase's +N or -N.
            row.Fixed = true;
        } else if (!head.empty() && head != ".") {
            if (instrument == 0) Fail("note \"" + head + "\" before any @instrument");
            row.Note = ParseNote(head);
            row.Instrument = instrument;
        }
        for (int i = 0; i < count; i++) rows.push_back(row);
    }

    std::vector<Row> ParseTokens(std::istringstream& words) const
    {
        std::vector<Row> rows;
        // Each bracketed group starts without an instrument, so it must name its own before the
        // first pitched note; drum letters bring theirs along.
        int instrument = 0;
        std::string token;
        while (words >> token) ParseToken(token, instrument, rows);
        return rows;
    }

    // A phrase reference: NAME, NAME+N, NAME-N, then optionally =HH and *K.
    void AppendItem(std::string item, std::vector<Row>& rows) const
    {
        // The suffixes are peeled from the right: repeat, volume, then transposition.
        // "pulse-4=18*2" becomes count 2, volume 0x18 = 24, shift -4 and the name "pulse". A
        // phrase name holding any of * = + - could therefore not be referenced.
        int count = Repeat(item);
        int volume = -1;
        size_t equals = item.find('=');
        if (equals != std::string::npos) {
            std::string hex = item.substr(equals + 1);
            if (hex.size() != 2 || Hex(hex[0]) < 0 || Hex(hex[1]) < 0 || Hex(hex[0]) * 16 + Hex(hex[1]) > 64)
                Fail("bad volume in \"" + item + "\"");
            volume = Hex(hex[0]) * 16 + Hex(hex[1]);
            item.resize(equals);
        }
        int shift = 0;
        size_t sign = item.find_first_of("+-");
        if (sign != std::string::npos) {
            std::string amount = item.substr(sign + 1);
            if (amount.empty() || amount.size() > 2 || amount.find_first_not_of("0123456789") != std::string::npos)
                Fail("bad transposition in \"" + item + "\"");
            shift = std::stoi(amount) * (item[sign] == '-' ? -1 : 1);
            item.resize(sign);
        }
        auto found = Phrases.find(item);
        if (found == Phrases.end()) Fail("unknown phrase \"" + item + "\"");
        for (int i = 0; i < count; i++) {
            // The row is a copy, so the stored phrase keeps its written pitch and a repeat does
            // not add the shift a second time.
            for (Row row : found->second) {
                if (row.Note >= 0 && !row.Fixed) {
                    row.Note += shift;
                    // The check must follow the shift at once: -1 means "no note", so a note moved
                    // just below C-1 would otherwise turn into an empty row. A-1 is 9, so -7 gives
                    // 2, D-1, while -10 fails.
                    if (row.Note < 0 || row.Note > 35) Fail("\"" + item + "\" moves a note outside C-1..B-3");
                }
                // Volume goes in as effect C, and a row has room for one effect, so notes with
                // their own keep it. Drums are included, and =00 is a real volume because -1
                // stands for none.
                if (volume >= 0 && row.Note >= 0 && row.Effect == 0 && row.Param == 0) {
                    row.Effect = 0xC;
                    row.Param = volume;
                }
                rows.push_back(row);
            }
        }
    }

    void ParseChannel(std::istringstream& words, std::vector<Row>& rows) const
    {
        std::string item;
        while (words >> item) {
            if (item == "[") {
                std::string inline_text, token;
                bool closed = false;
                while (!closed && words >> token) {
                    if (token == "[") Fail("\"[\" inside \"[ ]\"");
                    // The closing token may carry a count, as in "]*7", so only its first
                    // character is tested here; Repeat then strips the count and the rest must be
                    // exactly "]". The words come from a single line, so a group has to close on
                    // the line where it opens.
                    closed = token[0] == ']';
                    if (!closed) inline_text += token + " ";
                }
                if (!closed) Fail("\"[\" without \"]\"");
                int count = Repeat(token);
                if (token != "]") Fail("bad \"" + token + "\"");
                std::istringstream tokens(inline_text);
                std::vector<Row> group = ParseTokens(tokens);
                for (int i = 0; i < count; i++) rows.insert(rows.end(), group.begin(), group.end());
            } else if (item != "|") {
                AppendItem(item, rows);
            }
        }
    }

    // Reads line by line with a current block. The keywords phrase, pattern and order switch it,
    // and other lines continue it. The phrase and pattern pointers stay valid while more entries
    // are added, since std::map does not move its elements.
    void Parse(const std::string& text)
    {
        std::istringstream lines(text);
        std::string line, block, name;
        std::vector<Row>* phrase = nullptr;
        int phraseInstrument = 0;
        std::array<std::vector<Row>, modwriter::Channels>* pattern = nullptr;
        while (std::getline(lines, line)) {
            Line++;
            size_t comment = line.find("//");
            if (comment != std::string::npos) line.resize(comment);
            std::istringstream words(line);
            std::string first;
            if (!(words >> first)) continue;
            if (first == "phrase" || first == "pattern" || first == "order") {
                block = first;
                phrase = nullptr;
                pattern = nullptr;
                if (first == "order") {
                    std::string entry;
                    while (words >> entry) Order.push_back(entry);
                    continue;
                }
                if (!(words >> name)) Fail(first + " without a name");
                // Phrases and patterns share one set of names.
                if (Phrases.count(name) || Patterns.count(name)) Fail("\"" + name + "\" is defined twice");
                if (first == "phrase") {
                    phrase = &Phrases[name];
                    // Reset per phrase but kept between its lines, so a continuation line goes on
                    // with the last @inst.
                    phraseInstrument = 0;
                    std::string token;
                    while (words >> token) ParseToken(token, phraseInstrument, *phrase);
                } else {
                    pattern = &Patterns[name];
                    PatternOrder.push_back(name);
                    if (words >> first) Fail("text after the pattern's name");
                }
            } else if (block == "phrase" && phrase) {
                ParseToken(first, phraseInstrument, *phrase);
                std::string token;
                while (words >> token) ParseToken(token, phraseInstrument, *phrase);
            } else if (block == "pattern" && pattern) {
                if (first.size() != 1 || first[0] < '1' || first[0] > '0' + modwriter::Channels)
                    Fail("a pattern line starts with its channel, 1..4");
                auto& rows = (*pattern)[first[0] - '1'];
                // Non-empty is enough to detect a repeat, because an accepted channel line has
                // left exactly 64 rows behind.
                if (!rows.empty()) Fail("channel " + first + " given twice");
                ParseChannel(words, rows);
                if (rows.size() != modwriter::Rows)
                    Fail("channel " + first + " has " + std::to_string(rows.size()) + " rows, not 64");
            } else if (block == "order") {
                Order.push_back(first);
                std::string entry;
                while (words >> entry) Order.push_back(entry);
            } else {
                Fail("text outside a phrase, pattern or order");
            }
        }
    }
};

}  // namespace

void ParseScore(const std::string& text, const std::vector<std::string>& instruments,
                std::vector<modwriter::Pattern>& patterns, std::vector<uint8_t>& order)
{
    Parser parser{instruments, {}, {}, {}, {}};
    parser.Parse(text);
    if (parser.Order.empty()) throw ScoreError("score: no order");
    if (parser.Order.size() > 128) throw ScoreError("score: more than 128 positions");

    // Patterns are numbered as the order first plays them.
    std::map<std::string, int> number;
    // Cleared after parsing, so a fault found by Parse leaves the caller's vectors as they were; a
    // fault found below leaves them partly filled.
    patterns.clear();
    order.clear();
    for (const std::string& name : parser.Order) {
        auto found = parser.Patterns.find(name);
        if (found == parser.Patterns.end()) throw ScoreError("score: the order names a missing pattern \"" + name + "\"");
        // A pattern is converted at its first appearance and reused afterwards: the order "a b a"
        // stores two patterns and yields 0, 1, 0. The limit of 64 thus counts distinct patterns,
        // not positions.
        if (!number.count(name)) {
            if (patterns.size() == 64) throw ScoreError("score: more than 64 patterns");
            number[name] = int(patterns.size());
            // Zeroed, so a channel the pattern does not mention has no rows to copy and stays
            // empty.
            modwriter::Pattern out{};
            for (int c = 0; c < modwriter::Channels; c++) {
                const auto& rows = found->second[c];
                for (size_t r = 0; r < rows.size(); r++) {
                    modwriter::Cell& cell = out[r][c];
                    cell.Sample = uint8_t(rows[r].Instrument);
                    // Splits the note back into octave and semitone: 20 becomes octave 2, semitone
                    // 8, which is G#2. Period 0 marks a row without a note.
                    cell.Period = rows[r].Note >= 0 ? modwriter::NotePeriod(rows[r].Note / 12 + 1, rows[r].Note % 12) : 0;
                    cell.Effect = uint8_t(rows[r].Effect);
                    cell.Param = uint8_t(rows[r].Param);
                }
            }
            patterns.push_back(out);
        }
        order.push_back(uint8_t(number[name]));
    }
    // Walks definition order, so the first unused pattern in the text is the one reported. Phrases
    // are not checked this way.
    for (const std::string& name : parser.PatternOrder)
        if (!number.count(name)) throw ScoreError("score: pattern \"" + name + "\" is never played");
}

}  // namespace compose
