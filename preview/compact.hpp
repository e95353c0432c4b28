// A compact preview for the page to play: the samples low-passed and taken one in
// COMPACT_FACTOR (11,025 Hz), each as one mu-law byte, in a WAV file of that form. A quarter
// of the rate and half the bytes a sample: an eighth of a preview's size, for listening to
// the tune, not for measuring.
#pragma once

#include "render.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace voxpak::preview {

inline constexpr std::uint32_t COMPACT_FACTOR = 4;
inline constexpr std::uint32_t COMPACT_RATE = SAMPLE_RATE / COMPACT_FACTOR;
static_assert(COMPACT_RATE * COMPACT_FACTOR == SAMPLE_RATE);
// The low-pass passes up to about this, below half the compact rate.
inline constexpr double COMPACT_CUTOFF_HZ = 5000;
// Its taps: an odd count, centred on the sample it gives.
inline constexpr std::size_t COMPACT_TAPS = 63;

// The G.711 mu-law byte of a 16-bit sample.
std::uint8_t mu_law(std::int16_t sample);

// The 16-bit sample a mu-law byte stands for.
std::int16_t from_mu_law(std::uint8_t byte);

// The header of a mu-law file of `count` samples at COMPACT_RATE: "fmt " (format 7, 8 bits),
// "fact" and "data".
inline constexpr std::size_t COMPACT_HEADER_SIZE = 58;
std::array<std::uint8_t, COMPACT_HEADER_SIZE> compact_header(std::uint32_t count);

// Takes samples at SAMPLE_RATE as they come and gives the compact ones: output j is the
// low-pass at input COMPACT_FACTOR * j, centred, so that the compact preview keeps the time
// of the preview. finish() gives the last, ceil(inputs / COMPACT_FACTOR) in all.
class compact_encoder {
  public:
    compact_encoder();
    void add(std::span<const std::int16_t> samples, std::vector<std::uint8_t>& out);
    void finish(std::vector<std::uint8_t>& out);
    // The root mean square of the compact samples, as 16-bit values before mu-law.
    [[nodiscard]] double rms() const;
    // The root mean square of the samples given to add(), at SAMPLE_RATE: the level of the
    // preview they came from, as its WAV file has it.
    [[nodiscard]] double given_rms() const;

  private:
    void take(double sample, std::vector<std::uint8_t>& out);

    std::array<double, COMPACT_TAPS> taps_{};
    std::array<double, COMPACT_TAPS> history_{}; // the latest inputs, a ring
    std::size_t next_ = 0;                       // where the next input goes in the ring
    std::uint64_t inputs_ = 0;                   // inputs taken, the zeros of finish() too
    std::uint64_t given_ = 0;                    // inputs given by the caller
    std::uint64_t outputs_ = 0;
    double squares_ = 0;       // of the outputs
    double given_squares_ = 0; // of the inputs given
};

} // namespace voxpak::preview
