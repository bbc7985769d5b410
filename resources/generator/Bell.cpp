#include "Art.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace art {

namespace {

struct Partial {
    double ratio;   // of the strike note
    double level;
    double decay;   // seconds for the partial to fall to 1/e
};

// Church-bell-like partials: a hum below, the strike note, a minor third, a fifth, the
// octave, and a few inharmonic upper partials that die away first.
constexpr Partial kPartials[] = {
    {0.50, 0.20, 0.70}, {1.00, 1.00, 0.50}, {1.19, 0.32, 0.38}, {1.50, 0.24, 0.33},
    {2.00, 0.42, 0.25}, {2.74, 0.22, 0.15}, {3.76, 0.11, 0.10}, {5.40, 0.05, 0.06},
};

void putTag(QByteArray& out, const char* tag) { out.append(tag, 4); }

void putU32(QByteArray& out, uint32_t v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void putU16(QByteArray& out, uint16_t v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

} // namespace

QByteArray bellWave()
{
    constexpr int rate = 44100;
    constexpr double seconds = 1.2;
    constexpr double strike = 987.77;  // B5
    constexpr double attack = 0.004;
    constexpr double release = 0.15;
    constexpr double pi = 3.14159265358979323846;
    const int count = int(rate * seconds);

    std::vector<double> wave(count);
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / rate;
        double s = 0;
        for (const Partial& part : kPartials)
            s += part.level * std::exp(-t / part.decay) * std::sin(2 * pi * strike * part.ratio * t);
        // Raised-cosine edges: no click at the strike, none at the cut.
        if (t < attack)
            s *= 0.5 - 0.5 * std::cos(pi * t / attack);
        const double left = seconds - t;
        if (left < release)
            s *= 0.5 - 0.5 * std::cos(pi * std::max(left, 0.0) / release);
        wave[i] = s;
    }
    double peak = 0;
    for (double s : wave)
        peak = std::max(peak, std::abs(s));
    const double gain = peak > 0 ? 0.7 * 32767.0 / peak : 0;

    const uint32_t dataBytes = uint32_t(count) * 2;
    QByteArray out;
    out.reserve(int(44 + dataBytes));
    putTag(out, "RIFF");
    putU32(out, 36 + dataBytes);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    putU32(out, 16);
    putU16(out, 1);          // PCM
    putU16(out, 1);          // mono
    putU32(out, rate);
    putU32(out, rate * 2);   // bytes per second
    putU16(out, 2);          // bytes per frame
    putU16(out, 16);         // bits per sample
    putTag(out, "data");
    putU32(out, dataBytes);
    for (double s : wave)
        putU16(out, uint16_t(int16_t(std::lround(s * gain))));
    return out;
}

} // namespace art
