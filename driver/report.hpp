// The report of -i: what a note stream keeps of its resource, as text lines.
#pragma once

#include "../coco/player.hpp"
#include "../sound/stream.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace voxpak {

// What the report says of a note stream, gathered as its notes go by: every figure is the
// Coco player's, as it plays the stream.
struct stream_figures {
    std::size_t notes = 0;
    bool heard = false; // some note is not a rest (coco::is_rest)
    // The records' units by index, which time the stream on either interpreter; the notes of
    // VOLUME_ON whose original has a pitch (a tone's divisor, or the noise's shift rate / 15),
    // those more than 50 cents from the pitch the player makes, and the worst.
    std::array<std::uint64_t, coco::INDEX_COUNT> units_by_index{};
    int sounding = 0;
    int off = 0;
    double worst = 0;

    void add(std::span<const sound::stream_note> notes);
    // The cycles the Coco's player takes for the stream, records and units.
    [[nodiscard]] std::uint64_t cycles(coco::interpreter which) const;
};

// The figures of what is left of `notes`, read to its end.
stream_figures figures_of(sound::note_stream notes);

// The report's lines, each ending with "\n": the voices converted and their time against the
// stream's on the Coco, the voices left out, how far the player's pitches are from their
// records', how long the game stops and what the end marker adds to its clock, and a warning
// when the stream is silent though the resource is not.
std::string report_text(const sound::sound_model& model, const stream_figures& figures,
                        sound::stream_source source, const sound::stream_options& options);

} // namespace voxpak
