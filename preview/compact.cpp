/*
 * Filters 16-bit samples through a symmetric low-pass, keeps one result in COMPACT_FACTOR and
 * appends it to the caller's vector as a mu-law byte. add() and finish() both feed take(), whose
 * ring and counters carry over between calls, so the pieces a sound arrives in do not change its
 * bytes. finish() must come after the last add(), as its zeros enter the ring like sound.
 */
#include "compact.hpp"

#include "wav.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace voxpak::preview {

namespace {

// G.711: the magnitude biased so that every segment's mantissa starts at a power of two.
constexpr int MU_BIAS = 0x84;
// With the bias added this is 32,767, the most that 15 bits hold, so the segment stays within 0 to
// 7.
constexpr int MU_CLIP = 32635;
constexpr std::uint8_t MU_SIGN = 0x80;
constexpr unsigned MU_MANTISSA_BITS = 4;
constexpr unsigned MU_MANTISSA = 0x0F;
constexpr unsigned MU_SEGMENTS = 8;
constexpr unsigned MU_FIRST_SHIFT = 7; // the first segment's magnitudes are below 2^8

constexpr std::size_t CENTRE = COMPACT_TAPS / 2;

} // namespace

// For 1000 the biased magnitude is 1132, in segment 3 (1024 to 2047); 1132 >> 6 is 17, mantissa 1,
// and 0x31 inverted gives 0xCE. from_mu_law turns that into ((8 + 132) << 3) - 132 = 988.
std::uint8_t mu_law(std::int16_t sample) {
    int magnitude = sample;
    const std::uint8_t sign = magnitude < 0 ? MU_SIGN : 0;
    magnitude = std::min(std::abs(magnitude), MU_CLIP) + MU_BIAS;
    unsigned segment = 0;
    while (segment + 1 < MU_SEGMENTS && (magnitude >> (MU_FIRST_SHIFT + segment + 1)) != 0) {
        ++segment;
    }
    const auto mantissa =
        static_cast<unsigned>(magnitude >> (segment + MU_FIRST_SHIFT - MU_MANTISSA_BITS)) &
        MU_MANTISSA;
    return static_cast<std::uint8_t>(~(sign | (segment << MU_MANTISSA_BITS) | mantissa));
}

std::int16_t from_mu_law(std::uint8_t byte) {
    const auto b = static_cast<unsigned>(static_cast<std::uint8_t>(~byte));
    const unsigned segment = (b >> MU_MANTISSA_BITS) & (MU_SEGMENTS - 1);
    const unsigned mantissa = b & MU_MANTISSA;
    const int magnitude = static_cast<int>(((mantissa << 3) + MU_BIAS) << segment) - MU_BIAS;
    return static_cast<std::int16_t>((b & MU_SIGN) != 0 ? -magnitude : magnitude);
}

std::array<std::uint8_t, COMPACT_HEADER_SIZE> compact_header(std::uint32_t count) {
    constexpr std::uint16_t MU_LAW_FORMAT = 7;
    constexpr std::uint32_t FMT_SIZE = 18; // with a 0 extension size
    constexpr std::uint32_t FACT_SIZE = 4;
    constexpr std::uint16_t BITS = 8;
    std::array<std::uint8_t, COMPACT_HEADER_SIZE> h{};
    field_writer w(h);
    open_wave(w, static_cast<std::uint32_t>(COMPACT_HEADER_SIZE - RIFF_PREAMBLE) + count, FMT_SIZE,
              MU_LAW_FORMAT, COMPACT_RATE, BITS);
    w.u16(0); // the extension's size
    w.tag("fact");
    w.u32(FACT_SIZE);
    // The count goes in twice, here as samples and below as the data's bytes: at one byte a sample
    // they are equal.
    w.u32(count);
    w.tag("data");
    w.u32(count);
    return h;
}

compact_encoder::compact_encoder() {
    // A windowed sinc (Blackman), its sum 1 so that a held level passes unchanged.
    const double cutoff = COMPACT_CUTOFF_HZ / SAMPLE_RATE;
    double sum = 0;
    for (std::size_t k = 0; k < COMPACT_TAPS; ++k) {
        const double t = static_cast<double>(k) - static_cast<double>(CENTRE);
        // At the centre tap the quotient would be 0 / 0, so its limit is used.
        const double sinc =
            t == 0 ? 2 * cutoff
                   : std::sin(2 * std::numbers::pi * cutoff * t) / (std::numbers::pi * t);
        const double phase = 2 * std::numbers::pi * static_cast<double>(k) / (COMPACT_TAPS - 1);
        constexpr double A0 = 0.42;
        constexpr double A1 = 0.5;
        constexpr double A2 = 0.08;
        taps_[k] = sinc * (A0 - A1 * std::cos(phase) + A2 * std::cos(2 * phase));
        sum += taps_[k];
    }
    for (double& tap : taps_) {
        tap /= sum;
    }
}

void compact_encoder::take(double sample, std::vector<std::uint8_t>& out) {
    history_[next_] = sample;
    next_ = (next_ + 1) % COMPACT_TAPS;
    ++inputs_;
    // Input inputs_ - 1 - CENTRE is now at the centre of the ring: it gives an output when it
    // is one of every COMPACT_FACTOR.
    if (inputs_ <= CENTRE || (inputs_ - 1 - CENTRE) % COMPACT_FACTOR != 0) {
        return;
    }
    double y = 0;
    for (std::size_t k = 0; k < COMPACT_TAPS; ++k) {
        // The oldest sample is at next_; tap k takes the k-th oldest.
        y += taps_[k] * history_[(next_ + k) % COMPACT_TAPS];
    }
    // The filter can overshoot its input's range, and casting a value outside 16 bits would be
    // undefined.
    const double held = std::clamp(std::round(y), double{INT16_MIN}, double{INT16_MAX});
    squares_ += held * held;
    out.push_back(mu_law(static_cast<std::int16_t>(held)));
    ++outputs_;
}

void compact_encoder::add(std::span<const std::int16_t> samples, std::vector<std::uint8_t>& out) {
    for (const std::int16_t s : samples) {
        given_squares_ += static_cast<double>(s) * s;
        take(s, out);
    }
    given_ += samples.size();
}

// Zeros push the last inputs to the ring's centre. After 5 inputs 2 outputs are due, the second
// centred on input 4, which takes 31 zeros; with no input nothing is written.
void compact_encoder::finish(std::vector<std::uint8_t>& out) {
    const std::uint64_t total = (given_ + COMPACT_FACTOR - 1) / COMPACT_FACTOR;
    while (outputs_ < total) {
        take(0, out);
    }
}

double compact_encoder::rms() const {
    return outputs_ == 0 ? 0 : std::sqrt(squares_ / static_cast<double>(outputs_));
}

double compact_encoder::given_rms() const {
    return given_ == 0 ? 0 : std::sqrt(given_squares_ / static_cast<double>(given_));
}

} // namespace voxpak::preview
