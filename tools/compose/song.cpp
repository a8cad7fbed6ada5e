/*
 * Holds the whole song as text and builds the module from it. BuildSong takes the instruments from
 * MakeInstruments, keeps their keys beside their samples, and lets ParseScore translate the text
 * against those keys. In the text, phrases are written once and moved: groove on A-1 (note 9)
 * becomes F-1 with -4 (5), G-1 with -2 (7) and C-2 with +3 (12). Major chords start from C-3 (24),
 * so padM-7 lands on F-2 (17). Lengths must add up to 64 rows a channel: main1 has four 16-row
 * bass phrases, and its melody is themeA with 48 rows plus endA with 16.
 */
#include "song.h"

#include "score.h"
#include "synth.h"

namespace compose {

// Channels: 1 drums, 2 bass, 3 chords, 4 melody. A bar is 16 rows, a position four bars.
// Chords by bar: intro Am Am F G; logo and main theme Am F C G; tunnel Am Am F G;
// close-up F G Em Am; breakdown Am Am F F | Dm Dm E E; poem Am Em F C | Dm Am F E;
// finale Am F C G; the end Am.
static const char* const Score = R"(
// ---- drums (kit: k kick, s snare, h hat, o open hat, x hit, t tom, r riser)
phrase beat      k . h . s . h k . k h . s . h .
phrase beat2     k . h h/C1C s . h k h/C1C k h . s h/C1C o .
phrase beat2x    x . h h/C1C s . h k h/C1C k h . s h/C1C o .
phrase beat2end  k . h h/C1C s . h k s/C30 . s/C38 . s/C3C s/C40 s s
phrase hits      x .*7 x .*7
phrase hitshat   x . . . h . . . x . . . h . h .
phrase hitsbeat  x . h . h/C20 . h h/C18 x . h . s . h h/C18
phrase four      k . o/C20 . k . o/C20 . k . o/C20 . k . o/C20 .
phrase fourhat   k . o/C20 h/C18 k . o/C20 h/C18 k . o/C20 h/C18 k . o/C20 h/C18
phrase half      k .*7 s .*7
phrase halfhat   k . h . h . h . s . h . h . h k
phrase gentle    k/C28 . . . h/C18 . . . k/C20 . . . h/C18 . . .
phrase roll      s/C08 . s/C0C . s/C10 . s/C14 . s/C18 s/C1C s/C20 s/C24 s/C28 s/C2C s/C30 .  // a breath before the hit
phrase build     x . . . s/C20 . . . s/C28 . . . s/C30 . s/C34 .
                 s/C38 . s/C3A . s/C3C . s/C3E . s s s s @tom G-3 F-3 D-3 C-3
phrase rest      .*16
phrase fade      /A01 .*5

// ---- bass, written on A: F is -4, G -2, C +3, E -5, D -7
phrase pulse     @sub A-1 . A-1 . A-1 . A-1 . A-1 . A-1 . A-1 . A-1 .
phrase bhit      @bass A-1 .*7 A-1 .*7
phrase b332      @bass A-1 . . A-1 . . A-1 . A-1 . . A-1 . . A-2 .
phrase groove    @bass A-1 . A-2 . A-1 . A-2 A-1 . A-1 A-2 . A-1 . A-2 .
phrase drive     @bass A-1 A-1 A-2 A-1 . A-1 A-2 A-1 A-1 . A-2 A-1 A-1 A-2 . A-2
phrase rollb     @bass . A-1 A-1 A-1 . A-1 A-1 A-1 . A-1 A-1 A-1 . A-1 A-1 A-1
phrase bwalk     @bass A-1 .*5 A-1 . A-2 .*3 A-1 . A-1 .
phrase bsoft     @sub A-1 .*7 A-1 .*7
phrase blong     @sub A-1 .*31

// ---- chords: minor written on A-2, major on C-3
phrase padm      @padmin A-2 .*15
phrase padM      @padmaj C-3 .*15
phrase padswell  @padmin A-2/C10 /A10*6 .*25
phrase padSwell  @padmaj C-3/C10 /A10*6 .*25
phrase stabm     @stabmin A-2 . . A-2 . . A-2 . . . A-2 . . A-2 . .
phrase stabM     @stabmaj C-3 . . C-3 . . C-3 . . . C-3 . . C-3 . .
phrase drivem    @stabmin A-2 . A-2 A-2 . A-2 . A-2 A-2 . A-2 . A-2 . A-2 A-2
phrase driveM    @stabmaj C-3 . C-3 C-3 . C-3 . C-3 C-3 . C-3 . C-3 . C-3 C-3

// ---- plucks: the tunnel's ostinato, three notes against four beats; close-up arpeggios
phrase ostA      @pluck A-2 E-3 C-3 A-2 E-3 C-3 A-2 E-3 C-3 A-2 E-3 C-3 A-2 E-3 C-3 A-2
phrase ostF      @pluck F-2 C-3 A-2 F-2 C-3 A-2 F-2 C-3 A-2 F-2 C-3 A-2 F-2 C-3 A-2 F-2
phrase ostG      @pluck G-2 D-3 B-2 G-2 D-3 B-2 G-2 D-3 B-2 G-2 D-3 B-2 G-2 D-3 B-2 G-2
phrase arp8      @pluck F-2 . A-2 . C-3 . F-3 . C-3 . A-2 . F-2 . C-3 .
                 G-2 . B-2 . D-3 . G-3 . D-3 . B-2 . G-2 . D-3 .
                 E-2 . G-2 . B-2 . E-3 . B-2 . G-2 . E-2 . B-2 .
                 A-2 . C-3 . E-3 . A-3 . E-3 . C-3 . A-2 . E-3 .
phrase arp16     @pluck F-2 A-2 C-3 F-3 C-3 A-2 F-2 A-2 C-3 F-3 A-3 F-3 C-3 A-2 C-3 F-3
                 G-2 B-2 D-3 G-3 D-3 B-2 G-2 B-2 D-3 G-3 B-3 G-3 D-3 B-2 D-3 G-3
                 E-2 G-2 B-2 E-3 B-2 G-2 E-2 G-2 B-2 E-3 G-3 E-3 B-2 G-2 B-2 E-3
                 A-2 C-3 E-3 A-3 E-3 C-3 A-2 C-3 E-3 A-3 E-3 C-3 A-2 C-3 E-3 A-3

// ---- melodies
phrase themeA    @lead E-3 . . E-3 . . D-3 . C-3 . D-3 . E-3 . . .
                 C-3 . . C-3 . . A-2 . C-3 . . . F-3 . E-3 .
                 E-3 . . E-3 . . G-3 . E-3 . D-3 . C-3 . . .
phrase endA      @lead D-3 . . B-2 . . G-2 . B-2 . . . D-3 . . .
phrase endB      @lead B-2 . . D-3 . . G-3 . A-3 /442*7
phrase themeB    @lead A-3 . . . G-3 . E-3 . . . G-3 . A-3 . . .
                 A-3 . . . F-3 . C-3 . . . F-3 . G-3 . A-3 .
                 G-3 . . . E-3 . C-3 . . . E-3 . G-3 . . .
phrase endC      @lead D-3 . . . . . B-2 . G-2 . . . B-2 . D-3 .
phrase endD      @lead D-3 /442*7 E-3 /442*7
phrase tease     @lead E-3/C10 /A10*3 /442*12 F-3 /442*15 G-3 /442*15 D-3 /442*7 B-2 /442*7
phrase hypno     @lead E-3 /442*7 D-3 /442*3 C-3 /442*3 A-2 /442*15
                 C-3 /442*7 A-2 /442*7 B-2 /442*7 D-3 /442*7
phrase hypno2    @lead A-3 /442*7 G-3 /442*3 E-3 /442*3 C-3 /442*15
                 F-3 /442*7 E-3 /442*7 D-3 /442*7 B-2 /442*7
phrase melo      @lead A-2 . . . C-3 . . . F-3 . . . E-3 . C-3 .
                 D-3 . . . . . B-2 . G-2 . . . B-2 . D-3 .
                 E-3 . . . . . G-3 . B-2 . . . . . G-2 .
                 A-2 /442*7 . . . . C-3 . E-3 .
phrase melo2     @lead C-3 . . . F-3 . . . A-3 . . . G-3 . F-3 .
                 G-3 . . . . . D-3 . B-2 . . . D-3 . G-3 .
                 B-3 . . . . . G-3 . E-3 . . . G-3 . B-2 .
                 A-3 /442*15
phrase bellsAm   @bell E-3 .*7 A-2 .*7 C-3 .*7 E-3 .*7
phrase bellsF    @bell F-3 .*7 C-3 .*7 A-2 .*7 C-3 .*7
phrase bellsDm   @bell D-3 .*7 A-2 .*7 F-2 .*7 A-2 .*7
phrase bellsE    @bell G#2 .*7 B-2 .*7 E-3 .*7 G#3 .*7
phrase poem1     @lead C-3 . . D-3 E-3 . . . A-2 .*7 B-2 . . C-3 D-3 . . . G-2 .*7
                 A-2 . . C-3 F-3 . . . E-3 . D-3 . C-3 .*3 E-3 . . D-3 C-3 . . . G-2 .*7
phrase poem2     @lead D-3 . . E-3 F-3 . . . A-2 .*7 C-3 . . D-3 E-3 . . . A-2 .*7
                 F-2 . . A-2 C-3 . . . F-3 . E-3 . C-3 .*3 B-2 . . G#2 B-2 . . . E-3 .*7

// ---- 0: the object comes closer; a pulse, captions on rows 1, 16, 32, 48, the rise
pattern intro
  1 [ k/C20 .*7 ]*6 roll
  2 pulse=0C pulse=12 pulse-4=18 pulse-2=1E
  3 [ @padmin A-2/C04 /A10*12 .*3 ] rest [ @padmaj F-2/C20 /A10*4 .*11 @padmaj G-2/C20 /A10*4 .*11 ]
  4 [ . @bell E-3 .*14 A-3 .*15 C-3 .*15 r/C20 .*15 ]

// ---- 1-3: the logo; a hit on every eighth row, one flare each
pattern logo1
  1 hits*4
  2 bhit bhit-4 bhit+3 bhit-2
  3 padm padM-7 padM padM-5

pattern logo2
  1 hitshat*4
  2 b332 b332-4 b332+3 b332-2
  3 padm padM-7 padM padM-5

pattern logo3
  1 hitsbeat*4
  2 b332 b332-4 b332+3 b332-2
  3 padm padM-7 padM padM-5
  4 tease=1C

// ---- 4: the fill, then the groove from row 32
pattern fill
  1 build beat beat
  2 b332 b332-4 groove+3 groove-2
  3 padm padM-7 stabM stabM-5
  4 rest rest [ @pluck C-3 E-3 G-3 C-3 E-3 G-3 C-3 E-3 G-3 C-3 E-3 G-3 C-3 E-3 G-3 C-3 ] ostG

// ---- 5-7: the main theme, densest
pattern main1
  1 beat2*3 beat2end
  2 groove groove-4 groove+3 groove-2
  3 stabm stabM-7 stabM stabM-5
  4 themeA endA

pattern main2
  1 beat2*3 beat2end
  2 groove groove-4 groove+3 groove-2
  3 stabm stabM-7 stabM stabM-5
  4 themeA endB

pattern main3
  1 beat2x beat2 beat2 beat2end
  2 groove groove-4 groove+3 groove-2
  3 stabm stabM-7 stabM stabM-5
  4 themeB endC

// ---- 8-13: the tunnel, hypnotic; credits in 11-13
pattern tunnel1
  1 four*4
  2 rollb=28 rollb=28 rollb-4=28 rollb-2=28
  3 padm padm padM-7 padM-5
  4 ostA=20 ostA=20 ostF=20 ostG=20

pattern tunnel2
  1 fourhat*4
  2 rollb=28 rollb=28 rollb-4=28 rollb-2=28
  3 padm padm padM-7 padM-5
  4 ostA=20 ostA=20 ostF=20 ostG=20

pattern tunnel3
  1 fourhat*3 beat2end
  2 rollb=28 rollb=28 rollb-4=28 rollb-2=28
  3 padm padm padM-7 padM-5
  4 ostA=20 ostA=20 ostF=20 ostG=20

pattern tunnel4
  1 fourhat*4
  2 rollb=28 rollb=28 rollb-4=28 rollb-2=28
  3 hypno
  4 ostA=20 ostA=20 ostF=20 ostG=20

pattern tunnel5
  1 fourhat*4
  2 rollb=28 rollb=28 rollb-4=28 rollb-2=28
  3 hypno2
  4 ostA=20 ostA=20 ostF=20 ostG=20

pattern tunnel6
  1 fourhat*3 beat2end
  2 rollb=28 rollb=28 rollb-4=28 rollb-2=28
  3 hypno2
  4 ostA=20 ostA=20 ostF=20 ostG=20

// ---- 14-19: the object close up; a melody that grows across 17-19
pattern close1
  1 half*4
  2 bwalk-4 bwalk-2 bwalk-5 bwalk
  3 padM-7 padM-5 padm-5 padm
  4 melo

pattern close2
  1 half*3 halfhat
  2 bwalk-4 bwalk-2 bwalk-5 bwalk
  3 padM-7 padM-5 padm-5 padm
  4 melo

pattern close3
  1 halfhat*4
  2 bwalk-4 bwalk-2 bwalk-5 bwalk
  3 padM-7 padM-5 padm-5 padm
  4 melo

pattern love
  1 halfhat*4
  2 bwalk-4 bwalk-2 bwalk-5 bwalk
  3 arp8
  4 melo

pattern harmony
  1 beat*4
  2 groove-4 groove-2 groove-5 groove
  3 arp16
  4 melo2

pattern peace
  1 beat*3 beat2end
  2 groove-4 groove-2 groove-5 groove
  3 stabM-7 stabM-5 stabm-5 stabm
  4 melo2

// ---- 20-21: the picture comes into focus, then dissolves; a bell on every eighth row
pattern focus
  2 blong=12 blong-4=12
  3 padswell padSwell-7
  4 bellsAm bellsF

pattern dissolve
  1 rest rest [ @riser C-2/C28 .*15 ] rest
  2 blong-7=12 blong-5=12
  3 padswell-7 [ @padmaj E-2/C10 /A10*6 .*25 ]
  4 bellsDm bellsE

// ---- 22-23: the poem and the greetings, in eight-row lines
pattern poem
  1 gentle*4
  2 bsoft=12 bsoft-5=12 bsoft-4=12 bsoft+3=12
  3 padm padm-5 padM-7 padM
  4 poem1=24

pattern greetings
  1 gentle*3 [ k/C28 . . . h/C18 . . . k/C20 . s/C18 . s/C20 s/C24 s/C28 s/C2C ]
  2 bsoft-7=12 bsoft=12 bsoft-4=12 bsoft-5=12
  3 padm-7 padm padM-7 [ @padmaj E-2 .*15 ]
  4 poem2=24

// ---- 24-27: the finale, full energy
pattern finale1
  1 beat2x beat2 beat2x beat2end
  2 drive drive-4 drive+3 drive-2
  3 drivem=34 driveM-7=34 driveM=34 driveM-5=34
  4 themeA=2C endA=2C

pattern finale2
  1 beat2x beat2 beat2x beat2end
  2 drive drive-4 drive+3 drive-2
  3 drivem=34 driveM-7=34 driveM=34 driveM-5=34
  4 themeA=2C endB=2C

pattern finale3
  1 beat2x beat2 beat2x beat2end
  2 drive drive-4 drive+3 drive-2
  3 drivem=34 driveM-7=34 driveM=34 driveM-5=34
  4 themeB=2C endC=2C

pattern finale4
  1 beat2x beat2 beat2x beat2end
  2 drive drive-4 drive+3 drive-2
  3 drivem=34 driveM-7=34 driveM=34 driveM-5=34
  4 themeB=2C endD=2C

// ---- 28: "be nice.": the last chord rings out
pattern end
  1 [ x .*63 ]
  2 [ @sub A-1/C30 . . . ] fade*10
  3 [ @padmin A-2/C30 . . . ] fade*10
  4 [ @lead E-3/C24 /442*7 ] [ /A01 /442*7 ]*7

order intro logo1 logo2 logo3 fill main1 main2 main3
      tunnel1 tunnel2 tunnel3 tunnel4 tunnel5 tunnel6
      close1 close2 close3 love harmony peace
      focus dissolve poem greetings
      finale1 finale2 finale3 finale4 end
)";

const std::string& SongScore()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and later calls copy nothing. Volumes in this text are hexadecimal: the intro's
    // pulse=0C, 12, 18 and 1E rise through 12, 18, 24 and 30 of a possible 64.
    static const std::string text = Score;
    return text;
}

// Fills the module in two steps that cannot be swapped: the samples and their keys first, then the
// patterns, whose cells refer to samples by slot. The order names 29 patterns, each once, so
// pattern numbers and positions both run from 0 to 28. Playing one of them twice would keep the
// pattern count but make later numbers fall behind their positions. A ScoreError passes through to
// the caller, and the half-built module is dropped with it.
modwriter::Module BuildSong()
{
    modwriter::Module module;
    module.Title = "diger";
    std::vector<std::string> keys;
    // Key and sample are appended in the same turn, which ties them together: the key at index i
    // names the sample in slot i + 1. Skipping or sorting one list alone would make notes play the
    // wrong instrument without any error. The reference is non-const so that the sample data can
    // be moved instead of copied.
    for (Instrument& instrument : MakeInstruments()) {
        keys.push_back(instrument.Key);
        module.Samples.push_back(std::move(instrument.Sample));
    }
    // The keys must cover the names after @ in the text (sub, bass, padmin, padmaj, stabmin,
    // stabmaj, pluck, lead, bell, tom, riser) and those of the drum letters in use, such as kick
    // and openhat. Renaming one in the instrument list alone ends here with "unknown instrument".
    // The score sets no speed, since effect F is refused, so slides count on the default six ticks
    // a row: in the last pattern A01 takes off 5 a row, and ten fades bring the bass and chord
    // from 0x30 = 48 to silence.
    ParseScore(SongScore(), keys, module.Patterns, module.Order);
    return module;
}

}  // namespace compose
