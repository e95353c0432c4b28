// One resource's conversion with everything the options add to it: the note stream made
// from the whole resource (-t, -m, -n), the report (-i), the two previews (-w) and the
// picture (-p); and the log of a run, from which batch and game mode make their page.
#pragma once

#include "../coco/player.hpp"
#include "../convert/voice.hpp"
#include "../files/failure.hpp"
#include "../files/file_guard.hpp"
#include "options.hpp"
#include "page.hpp"
#include "page_entry.hpp"
#include "page_spool.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace voxpak {

// Whether the options ask for more than the first voice's default conversion, which streams
// a file of any size; everything else needs the resource in memory.
bool needs_model(const options& opts);

// A resource file read whole for such a conversion is at most this long. No resource of a
// game comes near it: a VOL file gives a resource a 16-bit length.
inline constexpr std::size_t MODEL_INPUT_LIMIT = std::size_t{16} * 1024 * 1024;

// Reads the resource file `path` whole for convert_in_memory, and adds it to `guard`.
outcome read_resource(const std::string& path, file_guard& guard, std::vector<std::uint8_t>& bytes);

// What a run goes on after but must show: the sounds and outputs it skipped, each with its
// reason; and, for the page of -p, every note stream it wrote.
class sound_log {
  public:
    // From here on the log keeps what the page of the run shows.
    void keep_page(page_spool& page) { page_ = &page; }

    // Prints `line` on the standard error stream and marks the run as failed.
    void skip(const std::string& line);
    // Prints `line` where a batch's skip lines go, the standard output; the run goes on as if
    // the entry were not there.
    void pass_over(const std::string& line);
    [[nodiscard]] bool skipped() const { return skipped_; }

    // Whether the page is kept, and so every conversion's report made for it.
    [[nodiscard]] bool keeps_page() const { return page_ != nullptr; }
    // Whether that page is a game's, where the porter picks each sound's conversion.
    [[nodiscard]] bool keeps_game_page() const { return page_ != nullptr && page_->game(); }
    // The sound converted next: its name on the page, and its stream's file name.
    void next_sound(std::string name, std::string file);
    // The sound named last was written: what the page shows of it, its name and file aside.
    void converted(page_entry entry);

    // The lines name the files written in the directory `written` by the place `shown` that
    // the directory takes once it is whole.
    void show_as(std::string written, std::string shown);
    // How the lines name the file written at `path`.
    [[nodiscard]] std::string shown(const std::string& path) const;

  private:
    std::string written_dir_;
    std::string shown_dir_;
    bool skipped_ = false;
    page_spool* page_ = nullptr;
    page_entry next_;
};

// Converts `resource`, called `name` in a warning that it is probably not a sound, into the note
// stream file `output`, printing `converting` once the file is open; then, as the options say,
// the report, the previews and the picture beside it. A preview or a picture that cannot be
// written fails the run like the note stream.
outcome convert_in_memory(std::span<const std::uint8_t> resource, const std::string& name,
                          const std::string& output, const std::string& converting,
                          const options& opts, const file_guard& guard, sound_log& log);

// What a sound of a game for the Coco is when the game could not load it: a stream that plays
// nothing.
inline constexpr std::array<std::uint8_t, END_MARKER.size()> SILENT_STREAM = end_marker(0);

// A game's sound for the Coco: its note stream as the options make it, ended by the word that
// keeps the game's clock, into `stream`, with `converting` printed and the warning for `name`.
// Then the report (-i); with -w or -p also the stream as the file `look_output`, its previews
// and its picture beside it. A stream longer than a resource holds is only counted, never held
// whole: the sound is skipped in `log` and its stream is the empty one.
outcome convert_for_coco_game(std::span<const std::uint8_t> resource, const std::string& name,
                              const std::string& look_output, const std::string& converting,
                              const options& opts, const file_guard& guard, sound_log& log,
                              std::vector<std::uint8_t>& stream);

// The directory separator in the paths that batch and game mode compose.
inline constexpr char PATH_SEPARATOR =
#ifdef _WIN32
    '\\';
#else
    '/';
#endif

// "dir" + separator + "name", the separator added even when `dir` ends with one.
std::string join_path(const std::string& dir, const std::string& name);

// Writes the page of a batch or game run into `output_dir` and prints its "Writing" line. A
// failure of the files that kept the page's parts fails it as a failed write does.
outcome write_page(const std::string& output_dir, page_spool& page, const file_guard& guard,
                   const sound_log& log);

} // namespace voxpak
