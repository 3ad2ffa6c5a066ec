// The click sound of the buttons: a 70 ms two-tone blip with a soft attack
// and a quick decay, 16-bit mono PCM at 22050 Hz.
#include <cmath>
#include <cstdint>

#include "tools/tavo-mkdevice/art.h"

namespace {

void Put16(std::string& out, unsigned n)
{
    out += static_cast<char>(n & 0xFF);
    out += static_cast<char>((n >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t n)
{
    Put16(out, n & 0xFFFF);
    Put16(out, n >> 16);
}

} // namespace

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
        Put16(samples, static_cast<std::uint16_t>(nSample));
    }
    std::string out = "RIFF";
    Put32(out, static_cast<std::uint32_t>(36 + samples.size()));
    out += "WAVEfmt ";
    Put32(out, 16);
    Put16(out, 1); // integer PCM
    Put16(out, 1); // mono
    Put32(out, kRate);
    Put32(out, kRate * 2); // bytes per second
    Put16(out, 2);         // bytes per frame
    Put16(out, 16);        // bits per sample
    out += "data";
    Put32(out, static_cast<std::uint32_t>(samples.size()));
    return out + samples;
}
