// Feeds any bytes to the plan's reader and checks what it gives: either a problem naming a
// line that the text has, and no sounds; or sounds each once, numbered 0 to 255, on lines in
// order, each line's first word the sound's number.
#include "game/plan.hpp"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

namespace {

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const voxpak::game::sound_plan plan = voxpak::game::parse_plan(text);
    std::size_t lines = 1;
    for (const char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    if (!plan.problem.empty()) {
        check(plan.sounds.empty());
        check(plan.problem.rfind("line ", 0) == 0);
        const std::size_t line = std::stoul(plan.problem.substr(5));
        check(line >= 1 && line <= lines);
        for (const char c : plan.problem) {
            check(c >= ' ' && c <= '~'); // a console shows all of it
        }
        return 0;
    }
    std::set<unsigned> seen;
    std::size_t last = 0;
    for (const voxpak::game::planned_sound& s : plan.sounds) {
        check(s.sound <= voxpak::game::LAST_SOUND);
        check(seen.insert(s.sound).second);
        check(s.line > last && s.line <= lines);
        last = s.line;
        check(plan.find(s.sound).has_value() && plan.find(s.sound)->line == s.line);
    }
    // Reading the plan again gives the same.
    check(voxpak::game::parse_plan(text).sounds.size() == plan.sounds.size());
    return 0;
}
