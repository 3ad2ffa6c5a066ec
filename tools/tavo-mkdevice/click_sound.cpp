// The click sound of the buttons: a 70 ms two-tone blip with a soft attack
// and a quick decay, 16-bit mono PCM at 22050 Hz.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tools/tavo-mkdevice/art.h"
#include "tools/tavo-mkdevice/little_endian.h"

std::string ClickSoundWav()
{
    constexpr unsigned kRate = 22050;
    constexpr unsigned kSamples = kRate * 70 / 1000;
    std::string samples;
    for (unsigned i = 0; i < kSamples; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double dAttack = std::min(1.0, t / 0.002);
        const double dEnvelope = dAttack * std::exp(-t / 0.016);
        // A fifth above the base tone keeps it bright without being shrill.
        const double dWave = 0.75 * std::sin(2 * M_PI * 1760 * t) + 0.25 * std::sin(2 * M_PI * 2640 * t);
        const auto nSample = static_cast<std::int16_t>(std::lround(dWave * dEnvelope * 0.55 * 32767));
        PutLe16(samples, static_cast<std::uint16_t>(nSample));
    }
    std::string out = "RIFF";
    PutLe32(out, static_cast<std::uint32_t>(36 + samples.size()));
    out += "WAVEfmt ";
    PutLe32(out, 16);
    PutLe16(out, 1); // integer PCM
    PutLe16(out, 1); // mono
    PutLe32(out, kRate);
    PutLe32(out, kRate * 2); // bytes per second
    PutLe16(out, 2);         // bytes per frame
    PutLe16(out, 16);        // bits per sample
    out += "data";
    PutLe32(out, static_cast<std::uint32_t>(samples.size()));
    return out + samples;
}
