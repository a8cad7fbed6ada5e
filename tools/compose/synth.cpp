#include "synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

namespace compose {

namespace {

constexpr double Pi = 3.14159265358979323846;

double NoteRate() { return PeriodRate(428); }  // C-2, the rate a pitched sample is made at

// Our own generator, so that the noise is the same on every machine.
struct Noise {
    uint32_t State;
    double Next()
    {
        State ^= State << 13;
        State ^= State >> 17;
        State ^= State << 5;
        return double(State) / 2147483648.0 - 1.0;
    }
};

struct OnePole {
    double Coef, Y = 0;
    OnePole(double cutoff, double rate) : Coef(1 - std::exp(-2 * Pi * cutoff / rate)) {}
    double Low(double x) { return Y += Coef * (x - Y); }
    double High(double x) { return x - Low(x); }
};

// Scales to full 8-bit range; `fadeOut` samples at the end fall to zero so a one-shot never clicks.
std::vector<int8_t> Quantize(std::vector<double> wave, int fadeOut = 0)
{
    int n = int(wave.size());
    for (int i = 0; i < fadeOut && i < n; i++) wave[n - 1 - i] *= double(i) / fadeOut;
    double peak = 1e-9;
    for (double v : wave) peak = std::max(peak, std::fabs(v));
    std::vector<int8_t> out(wave.size());
    for (size_t i = 0; i < wave.size(); i++)
        out[i] = int8_t(std::clamp<long>(std::lround(wave[i] / peak * 127.0), -128, 127));
    return out;
}

// A band-limited oscillator stack through a two-pole low-pass. Oscillator frequencies are
// whole cycles per `Ref` samples, so when Ref is the loop length every partial closes the loop.
struct Osc {
    int Cycles;
    double Gain;
};
struct Voice {
    std::vector<Osc> Oscs;
    int Ref;
    double Square = 0;   // 0: saw, 1: odd harmonics only
    double Q = 0.7;
    std::function<double(double)> Cutoff;  // Hz at the C-2 rate, over time in seconds
    std::function<double(double)> Level;
};

// Envelopes run until `freezeAt` and hold from there, which keeps the loop seamless.
std::vector<double> Render(const Voice& voice, int length, int freezeAt)
{
    std::vector<double> wave(length, 0.0);
    double rate = NoteRate();
    for (size_t o = 0; o < voice.Oscs.size(); o++) {
        const Osc& osc = voice.Oscs[o];
        for (int h = 1; double(osc.Cycles) * h < voice.Ref * 0.45; h++) {
            double amp = (1 - voice.Square) / h + ((h % 2) ? voice.Square / h : 0);
            double freq = double(osc.Cycles) * h / voice.Ref * rate;
            double phase = 0.37 * double(o) * h + 0.11 * h;
            long long cycles = (long long)osc.Cycles * h;
            for (int n = 0; n < length; n++) {
                double t = double(std::min(n, freezeAt)) / rate;
                double r = freq / voice.Cutoff(t);
                double lp = 1 / std::sqrt((1 - r * r) * (1 - r * r) + (r / voice.Q) * (r / voice.Q));
                long long turn = (cycles * n) % voice.Ref;
                wave[n] += osc.Gain * amp * lp * std::sin(2 * Pi * double(turn) / voice.Ref + phase);
            }
        }
    }
    for (int n = 0; n < length; n++) wave[n] *= voice.Level(double(std::min(n, freezeAt)) / rate);
    return wave;
}

// Envelopes of a looped sound hold this many samples before the loop starts, so what
// leads into the loop is the same as what its end leads back into.
constexpr int Settled = 32;

modwriter::Sample Looped(const std::string& name, const std::vector<double>& wave, int loopStart, uint8_t volume)
{
    modwriter::Sample s;
    s.Name = name;
    s.Data = Quantize(wave);
    s.Volume = volume;
    s.LoopStart = uint32_t(loopStart);
    s.LoopLength = uint32_t(wave.size() - loopStart);
    return s;
}

modwriter::Sample OneShot(const std::string& name, const std::vector<double>& wave, uint8_t volume, int fadeOut)
{
    modwriter::Sample s;
    s.Name = name;
    s.Data = Quantize(wave, fadeOut);
    s.Volume = volume;
    return s;
}

// Detuned copies of each chord tone: cycles c - 1, c, c + 1 give a slow chorus beat.
std::vector<Osc> Chord(const std::vector<int>& tones, int spread)
{
    std::vector<Osc> oscs;
    for (int c : tones) {
        oscs.push_back({c, 1.0});
        if (spread) {
            oscs.push_back({c - spread, 0.7});
            oscs.push_back({c + spread, 0.7});
        }
    }
    return oscs;
}

// Root C on a 64-sample period: 160 cycles in 10240 samples; minor and major triads in just intonation.
constexpr int ChordRef = 10240;
const std::vector<int> MinorTriad = {160, 192, 240};
const std::vector<int> MajorTriad = {160, 200, 240};

modwriter::Sample Pad(const std::string& name, const std::vector<int>& triad)
{
    Voice v;
    v.Oscs = Chord(triad, 1);
    v.Ref = ChordRef;
    v.Square = 0.3;
    v.Cutoff = [](double) { return 900.0; };
    v.Level = [](double t) { return std::min(1.0, t / 0.15); };
    int attack = 1250 * 2;  // even, so the loop starts on a word
    return Looped(name, Render(v, attack + ChordRef, attack - Settled), attack, 40);
}

modwriter::Sample Stab(const std::string& name, const std::vector<int>& triad)
{
    Voice v;
    v.Oscs = Chord(triad, 1);
    v.Ref = ChordRef;
    v.Q = 1.6;
    v.Cutoff = [](double t) { return 500 + 3500 * std::exp(-t / 0.06); };
    v.Level = [](double t) { return std::min(1.0, t / 0.003) * std::exp(-t / 0.16); };
    int length = 5000;
    return OneShot(name, Render(v, length, length), 56, 600);
}

modwriter::Sample Bass()
{
    // A 128-sample period: an octave below the pads, so A-1 is the low A of a bass guitar.
    Voice v;
    v.Oscs = {{2, 1.0}};
    v.Ref = 256;
    v.Square = 0.35;
    v.Q = 2.2;
    v.Cutoff = [](double t) { return 380 + 2200 * std::exp(-t / 0.07); };
    v.Level = [](double t) { return std::min(1.0, t / 0.002) * (0.62 + 0.38 * std::exp(-t / 0.12)); };
    int attack = 3072;
    return Looped("bass", Render(v, attack + 256, attack - Settled), attack, 52);
}

modwriter::Sample SubBass()
{
    Voice v;
    v.Oscs = {{2, 1.0}};
    v.Ref = 256;
    v.Square = 0.8;
    v.Cutoff = [](double) { return 160.0; };
    v.Level = [](double t) { return std::min(1.0, t / 0.01); };
    int attack = 256;
    return Looped("sub bass", Render(v, attack + 256, attack - Settled), attack, 44);
}

modwriter::Sample Lead()
{
    // 32-sample period: tracker C-2 is middle C.
    Voice v;
    v.Oscs = {{256, 1.0}, {255, 0.8}, {257, 0.8}};
    v.Ref = 8192;
    v.Square = 0.25;
    v.Q = 1.2;
    v.Cutoff = [](double t) { return 1400 + 2200 * std::exp(-t / 0.12); };
    v.Level = [](double t) { return std::min(1.0, t / 0.004) * (0.75 + 0.25 * std::exp(-t / 0.2)); };
    int attack = 2048;
    return Looped("lead", Render(v, attack + 8192, attack - Settled), attack, 36);
}

modwriter::Sample Pluck()
{
    Voice v;
    v.Oscs = {{1, 1.0}};
    v.Ref = 32;
    v.Square = 0.5;
    v.Q = 0.9;
    v.Cutoff = [](double t) { return 350 + 3400 * std::exp(-t / 0.05); };
    v.Level = [](double t) { return std::min(1.0, t / 0.001) * std::exp(-t / 0.22); };
    int length = 7000;
    return OneShot("pluck", Render(v, length, length), 40, 800);
}

modwriter::Sample Bell()
{
    // Partials of a small glass bell over middle C; the upper ones die first.
    struct Partial { double Ratio, Amp, Decay; };
    const Partial partials[] = {{1.0, 1.0, 1.1}, {2.0, 0.5, 0.7}, {2.76, 0.45, 0.45},
                                {5.40, 0.25, 0.22}, {8.93, 0.12, 0.12}, {0.5, 0.18, 1.3}};
    double rate = NoteRate(), base = rate / 32;
    int length = 14000;
    std::vector<double> wave(length, 0.0);
    for (const Partial& p : partials) {
        if (base * p.Ratio > rate * 0.45) continue;
        for (int n = 0; n < length; n++) {
            double t = n / rate;
            wave[n] += p.Amp * std::min(1.0, t / 0.002) * std::exp(-t / p.Decay) * std::sin(2 * Pi * base * p.Ratio * t);
        }
    }
    return OneShot("bell", wave, 38, 2000);
}

// Drums are made at the rate of the one note they are played at.
const int KickPeriod = modwriter::NotePeriod(KickNote / 12 + 1, KickNote % 12);
const int DrumPeriod = modwriter::NotePeriod(DrumNote / 12 + 1, DrumNote % 12);

std::vector<double> KickWave(double rate, int length, Noise& noise)
{
    std::vector<double> wave(length);
    double phase = 0;
    OnePole click(3000, rate);
    for (int n = 0; n < length; n++) {
        double t = n / rate;
        phase += 2 * Pi * (44 + 120 * std::exp(-t / 0.03)) / rate;
        double body = std::sin(phase) * std::exp(-t / 0.14);  // short enough to be cut by a hat two rows on
        double tick = click.Low(noise.Next()) * std::exp(-t / 0.004) * 2.5;
        wave[n] = std::tanh(1.8 * (body + tick));
    }
    return wave;
}

// Six detuned square waves, the usual metallic base of a cymbal.
double Metal(double t)
{
    const double freqs[] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double sum = 0;
    for (double f : freqs) sum += std::sin(2 * Pi * f * 2.3 * t) >= 0 ? 1 : -1;
    return sum / 6;
}

std::vector<double> CymbalWave(double rate, int length, double decay, double cutoff, Noise& noise)
{
    std::vector<double> wave(length);
    OnePole hp1(cutoff, rate), hp2(cutoff, rate), lp(12500, rate);
    for (int n = 0; n < length; n++) {
        double t = n / rate;
        double x = 0.6 * Metal(t) + 0.5 * noise.Next();
        wave[n] = lp.Low(hp2.High(hp1.High(x))) * std::min(1.0, t / 0.0008) * std::exp(-t / decay);
    }
    return wave;
}

modwriter::Sample Kick()
{
    Noise noise{0x1234567u};
    double rate = PeriodRate(KickPeriod);
    return OneShot("kick", KickWave(rate, int(rate * 0.34), noise), 64, 300);
}

modwriter::Sample Snare()
{
    Noise noise{0x2468ACEu};
    double rate = PeriodRate(DrumPeriod);
    int length = int(rate * 0.26);
    std::vector<double> wave(length);
    OnePole hp(1400, rate), lp(9000, rate);
    for (int n = 0; n < length; n++) {
        double t = n / rate;
        double tone = (std::sin(2 * Pi * 185 * t) + 0.6 * std::sin(2 * Pi * 330 * t)) * std::exp(-t / 0.05);
        double rattle = lp.Low(hp.High(noise.Next())) * std::exp(-t / 0.075);
        wave[n] = std::tanh(1.5 * (0.7 * tone + 1.4 * rattle));
    }
    return OneShot("snare", wave, 56, 400);
}

modwriter::Sample Hat(const std::string& name, double seconds, double decay, uint8_t volume)
{
    Noise noise{0x13579BDu};
    double rate = PeriodRate(DrumPeriod);
    return OneShot(name, CymbalWave(rate, int(rate * seconds), decay, 6500, noise), volume, 300);
}

// The beat's big hit: kick and crash in one sample, so one channel carries both.
modwriter::Sample Hit()
{
    Noise noise{0xBADC0DEu};
    double rate = PeriodRate(DrumPeriod);
    int length = int(rate * 1.0);
    std::vector<double> kick = KickWave(rate, length, noise);
    std::vector<double> crash = CymbalWave(rate, length, 0.35, 3500, noise);
    std::vector<double> wave(length);
    for (int n = 0; n < length; n++) wave[n] = 0.6 * kick[n] * std::exp(-n / rate / 0.25) + 1.4 * crash[n];
    return OneShot("hit", wave, 60, 3000);
}

modwriter::Sample Tom()
{
    Noise noise{0x7777777u};
    double rate = PeriodRate(KickPeriod);
    int length = int(rate * 0.3);
    std::vector<double> wave(length);
    double phase = 0;
    for (int n = 0; n < length; n++) {
        double t = n / rate;
        phase += 2 * Pi * (150 + 90 * std::exp(-t / 0.04)) / rate;
        wave[n] = std::tanh(1.4 * (std::sin(phase) + 0.15 * noise.Next()) * std::exp(-t / 0.11));
    }
    return OneShot("tom", wave, 54, 300);
}

// Noise through a band that climbs for two seconds: the rise into the beat.
modwriter::Sample Riser()
{
    Noise noise{0x5EED5EEu};
    double rate = PeriodRate(KickPeriod);
    int length = int(rate * 1.92) & ~1;
    std::vector<double> wave(length);
    double low = 0, band = 0;
    for (int n = 0; n < length; n++) {
        double t = double(n) / length;
        double f = 2 * std::sin(Pi * (300 + 5200 * t * t) / rate);
        double high = noise.Next() - low - 0.35 * band;  // state-variable band-pass
        band += f * high;
        low += f * band;
        // It stops a row short of the end, so the beat lands in a moment of quiet.
        double cut = std::clamp((0.94 - t) / 0.04, 0.0, 1.0);
        wave[n] = band * (0.15 + 0.85 * t * t) * cut;
    }
    return OneShot("riser", wave, 40, 64);
}

}  // namespace

double PeriodRate(int period) { return 7093789.2 / (2.0 * period); }

std::vector<Instrument> MakeInstruments()
{
    return {
        {"kick", Kick()},
        {"snare", Snare()},
        {"hat", Hat("closed hat", 0.07, 0.018, 40)},
        {"openhat", Hat("open hat", 0.34, 0.11, 34)},
        {"hit", Hit()},
        {"tom", Tom()},
        {"riser", Riser()},
        {"bass", Bass()},
        {"sub", SubBass()},
        {"padmin", Pad("pad minor", MinorTriad)},
        {"padmaj", Pad("pad major", MajorTriad)},
        {"stabmin", Stab("stab minor", MinorTriad)},
        {"stabmaj", Stab("stab major", MajorTriad)},
        {"lead", Lead()},
        {"pluck", Pluck()},
        {"bell", Bell()},
    };
}

}  // namespace compose
