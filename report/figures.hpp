// The figures of what a note stream keeps of its resource, as the Coco's player plays it: what
// the report of -i says, and what the page's tables show.
#pragma once

#include "../coco/clock.hpp"
#include "../coco/player.hpp"
#include "../sound/doubt.hpp"
#include "../sound/model.hpp"
#include "../sound/stream.hpp"

#include <array>
#include <cstddef>
#include <span>

namespace voxpak::report {

// What the Coco's player makes of a stream, gathered as its notes go by.
struct stream_figures {
    explicit stream_figures(coco::interpreter which) : clock(which) {}

    std::size_t notes = 0;
    bool heard = false; // some note is not a rest (coco::is_rest)
    // The notes of VOLUME_ON whose original has a pitch (a tone's divisor, or the noise's
    // shift rate / 15), those more than 50 cents from the pitch the player makes, and the
    // worst distance in cents.
    int sounding = 0;
    int off = 0;
    double worst = 0;
    coco::play_clock clock; // the records' playing time

    void add(std::span<const sound::stream_note> notes);
};

// The figures of what is left of `notes`, read to its end, played by `which`.
stream_figures measure_stream(sound::note_stream notes, coco::interpreter which);

// A conversion's figures, as the Coco's player plays its stream.
struct conversion_figures {
    std::size_t notes = 0;
    int sounding = 0;   // notes of VOLUME_ON with a pitch to measure
    int off = 0;        // of those, more than 50 cents from their record's pitch
    double worst = 0;   // the largest distance in cents
    double seconds = 0; // the records' playing time
    unsigned clock = 0; // the word after the end mark: what the game's clock gains
    bool heard = false; // some note is not a rest
};

// The figures of a stream whose end marker keeps the game's clock (-k) or not.
conversion_figures conversion_of(const stream_figures& f, bool keep_clock);

// Everything the report says of a stream and its resource.
struct figures {
    sound::stream_source source = sound::stream_source::first_voice; // the voices converted
    std::array<std::size_t, sound::VOICE_COUNT> records{}; // each voice's, in the resource
    std::uint64_t original_ticks = 0; // how long the voices converted play: the longest
    conversion_figures stream;
    bool resource_sounds = false; // some record of the resource is heard
    sound::doubt doubt;           // whether the resource is probably not a sound
};

// The figures of the stream of `model` from `source`, measured as `stream`.
figures figures_of(const sound::sound_model& model, const stream_figures& stream,
                   sound::stream_source source, bool keep_clock);

} // namespace voxpak::report
