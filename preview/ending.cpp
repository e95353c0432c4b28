/*
 * Applies the closing fade to one block of a cut preview, leaving other blocks untouched; the gain
 * depends only on the absolute position, so block boundaries do not show.
 */
#include "ending.hpp"

#include <cmath>
#include <numbers>

namespace voxpak::preview {

void ending::fade(std::span<std::int16_t> out, std::uint64_t position) const {
    if (!cut || position + out.size() <= length - FADE_SAMPLES) {
        return;
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint64_t at = position + i;
        if (at < length - FADE_SAMPLES) {
            continue;
        }
        // The last sample of the fade, at its end, is 0.
        const double x = static_cast<double>(at + 1 - (length - FADE_SAMPLES)) /
                         static_cast<double>(FADE_SAMPLES);
        // Halfway through, x = 0.5 and the squared gain is 0.5.
        const double gain = std::cos(std::numbers::pi / 2 * x);
        out[i] = static_cast<std::int16_t>(std::lround(out[i] * gain * gain));
    }
}

} // namespace voxpak::preview
