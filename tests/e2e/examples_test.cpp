// The documents' example commands, run as a reader would run them: every line of a code
// block of README.md and doc/*.md, and of an example of the manual page, that starts with
// "voxpak", on made-up files named as the examples name them (sound.12, src, kq1, kq4, game).
// An example succeeds as its mode describes: status 0, nothing on the standard error stream,
// "Done!", and the outputs of its mode and every path its comment names. An example of a
// failure says so in its comment ("# status 1").
#include "coco_game_fixture.hpp"
#include "process.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voxpak::e2e {
namespace {

namespace fs = std::filesystem;
using coco_game::body;
using coco_game::cat;
using coco_game::entry;
using coco_game::le16;
using coco_game::packed;
using coco_game::packed7;

struct example {
    std::string where;   // the document and its line, for a failure's message
    int block = 0;       // the lines of one block run in turn in one directory
    std::string command; // as a reader types it
    std::string comment; // what follows its "#"
};

std::string text_of_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

std::string trimmed(std::string_view s) {
    const std::size_t first = s.find_first_not_of(' ');
    const std::size_t last = s.find_last_not_of(' ');
    return first == std::string_view::npos ? "" : std::string(s.substr(first, last - first + 1));
}

// A line that runs voxpak; not a synopsis, which names its arguments "[options]".
bool is_command(const std::string& line) {
    return line.starts_with("voxpak ") && line.find("[options]") == std::string::npos;
}

// A command and its comment, split at the first " #".
example split_comment(std::string line, std::string where, int block) {
    example e{std::move(where), block, {}, {}};
    const std::size_t hash = line.find(" #");
    if (hash != std::string::npos) {
        e.comment = trimmed(std::string_view(line).substr(hash + 2));
        line.erase(hash);
    }
    e.command = trimmed(line);
    return e;
}

// The lines of a Markdown document's code blocks, fenced or indented by four spaces, that
// start with "voxpak", each block numbered from `block`. Any other line ends a block.
void markdown_examples(const fs::path& file, int& block, std::vector<example>& out) {
    const std::vector<std::string> lines = lines_of(text_of_file(file));
    bool fenced = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (trimmed(line).rfind("```", 0) == 0) {
            fenced = !fenced;
            ++block;
            continue;
        }
        const bool code = fenced || line.rfind("    ", 0) == 0;
        const std::string text = trimmed(line);
        if (code && is_command(text)) {
            out.push_back(
                split_comment(text, file.filename().string() + ":" + std::to_string(i + 1), block));
        } else if (!text.empty() && !code) {
            ++block;
        }
    }
}

// The manual page's text without its escapes: \- and \(rs, and the font changes.
std::string unescaped(const std::string& roff) {
    std::string out;
    for (std::size_t i = 0; i < roff.size(); ++i) {
        const bool escape = roff[i] == '\\' && i + 1 < roff.size();
        if (escape && roff[i + 1] == '-') {
            out += '-';
            ++i;
        } else if (escape && roff.compare(i + 1, 3, "(rs") == 0) {
            out += '\\';
            i += 3;
        } else if (escape && roff[i + 1] == 'f' && i + 2 < roff.size()) {
            i += 2;
        } else {
            out += roff[i];
        }
    }
    return out;
}

// Every line of the manual page's examples (.EX to .EE), each example a block.
void manual_examples(const fs::path& file, int& block, std::vector<example>& out) {
    const std::vector<std::string> lines = lines_of(text_of_file(file));
    bool inside = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == ".EX") {
            inside = true;
            ++block;
        } else if (lines[i] == ".EE") {
            inside = false;
        } else if (inside) {
            out.push_back(split_comment(unescaped(lines[i]),
                                        file.filename().string() + ":" + std::to_string(i + 1),
                                        block));
        }
    }
}

std::vector<example> every_example() {
    const fs::path source(VOXPAK_SOURCE_DIR);
    std::vector<fs::path> markdown = {source / "README.md"};
    for (const auto& e : fs::directory_iterator(source / "doc")) {
        if (e.path().extension() == ".md") {
            markdown.push_back(e.path());
        }
    }
    std::sort(markdown.begin() + 1, markdown.end());
    std::vector<example> examples;
    int block = 0;
    for (const fs::path& p : markdown) {
        markdown_examples(p, block, examples);
    }
    manual_examples(source / "doc" / "voxpak.1", block, examples);
    return examples;
}

std::vector<std::string> words_of(const std::string& command) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while ((at = command.find_first_not_of(' ', at)) != std::string::npos) {
        const std::size_t end = std::min(command.find(' ', at), command.size());
        words.push_back(command.substr(at, end - at));
        at = end;
    }
    return words;
}

std::string lower(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// The status that an example's comment gives it, 0 unless it says "status N".
int expected_status(const std::string& comment) {
    const std::size_t at = comment.find("status ");
    if (at == std::string::npos || at + 7 >= comment.size() ||
        std::isdigit(static_cast<unsigned char>(comment[at + 7])) == 0) {
        return 0;
    }
    return comment[at + 7] - '0';
}

constexpr std::array<std::string_view, 4> OUTPUT_EXTENSIONS = {".cc3", ".html", ".wav", ".svg"};

// The paths that a comment names: words with a slash or a file's extension, such as
// out/sound.0, coco/ and sound.12.cc3, without the punctuation after them; not patterns.
std::vector<std::string> paths_in(const std::string& comment) {
    std::vector<std::string> paths;
    for (std::string w : words_of(comment)) {
        while (!w.empty() && std::string_view(",.;:)").find(w.back()) != std::string_view::npos) {
            w.pop_back();
        }
        const bool named = w.find('/') != std::string::npos ||
                           std::any_of(OUTPUT_EXTENSIONS.begin(), OUTPUT_EXTENSIONS.end(),
                                       [&w](std::string_view ext) { return w.ends_with(ext); });
        if (named && w.find('*') == std::string::npos) {
            paths.push_back(w);
        }
    }
    return paths;
}

// The options whose outputs expect_outputs knows.
constexpr std::array<std::string_view, 11> KNOWN_OPTIONS = {"-v3", "-b", "-g", "-c", "-w", "-i",
                                                            "-t",  "-m", "-n", "-p", "-k"};

// What a command's mode writes from the made-up files, as paths relative to where it runs.
// An option that changes what a mode writes (a disk's layout, say) leaves the outputs to the
// example's comment.
std::vector<std::string> mode_outputs(const std::vector<std::string>& words) {
    std::vector<std::string> options;
    std::vector<std::string> names;
    for (std::size_t i = 1; i < words.size(); ++i) {
        (names.empty() && words[i].starts_with('-') ? options : names).push_back(words[i]);
    }
    const auto has = [&options](std::string_view o) {
        return std::any_of(options.begin(), options.end(),
                           [o](const std::string& w) { return lower(w) == o; });
    };
    const bool known = std::all_of(options.begin(), options.end(), [](const std::string& o) {
        return std::find(KNOWN_OPTIONS.begin(), KNOWN_OPTIONS.end(), lower(o)) !=
               KNOWN_OPTIONS.end();
    });
    std::vector<std::string> outputs;
    if (!known || names.empty()) {
        return outputs;
    }
    if (has("-c") && names.size() >= 2) {
        for (const char* f :
             {"logDir", "picDir", "viewDir", "sndDir", "vol.0", "words.tok", "object", "toc"}) {
            outputs.push_back(names[1] + "/" + f);
        }
        if (has("-p")) {
            outputs.push_back(names[1] + "/look/index.html");
        }
    } else if (has("-g") && names.size() >= 2) {
        outputs.insert(outputs.end(), {names[1] + "/sound.0", names[1] + "/sound.1"});
        if (has("-p")) {
            outputs.push_back(names[1] + "/index.html");
        }
    } else if (has("-b")) {
        const std::string out = names.back();
        if (names.size() >= 2) {
            outputs.insert(outputs.end(), {out + "/SOUND.001", out + "/sound.2"});
        } else {
            outputs.push_back(out + "/sound.12");
        }
        if (has("-p")) {
            outputs.push_back(out + "/index.html");
        }
    } else {
        const std::string out = names.size() >= 2 ? names[1] : names[0] + ".cc3";
        outputs.push_back(out);
        if (has("-w")) {
            outputs.insert(outputs.end(), {out + ".coco.wav", out + ".agi.wav"});
        }
        if (has("-p")) {
            outputs.push_back(out + ".svg");
        }
    }
    return outputs;
}

// The made-up files of the examples: a version 2 game in kq1 and game, a version 3 one in
// kq4, each with a logic, a picture, a view, two sounds and an object file of two items; sound.12
// and examples/sound.1, the bundled example; and src with two sounds of a batch.
class Examples : public E2E {
  protected:
    void make_files(const std::string& dir) const {
        for (const char* sub : {"", "/kq1", "/game", "/kq4", "/src", "/examples"}) {
            fs::create_directories(path(dir + sub));
        }
        const bytes example = text_bytes(fs::path(VOXPAK_SOURCE_DIR) / "examples" / "sound.1");
        write(dir + "/sound.12", example);
        write(dir + "/examples/sound.1", example);
        write(dir + "/src/SOUND.001", example);
        write(dir + "/src/sound.2", WORKED);
        // A logic, a picture and a view of 60,000 bytes each: more than the 158,464 bytes that a
        // floppy of 35 tracks holds for files, so that a set of floppies has two disks.
        constexpr std::size_t LARGE = 60'000;
        const bytes resources[] = {body(1, LARGE), body(2, LARGE), body(3, LARGE), example, WORKED};
        for (const char* game : {"/kq1", "/game"}) {
            bytes vol;
            std::vector<bytes> dirs(4);
            for (std::size_t k = 0; k < std::size(resources); ++k) {
                dirs[std::min<std::size_t>(k, 3)] =
                    cat({dirs[std::min<std::size_t>(k, 3)], entry(0, vol.size())});
                vol = cat({vol, packed(0, resources[k])});
            }
            const std::string g = dir + game;
            write(g + "/VOL.0", vol);
            write(g + "/LOGDIR", dirs[0]);
            write(g + "/PICDIR", dirs[1]);
            write(g + "/VIEWDIR", dirs[2]);
            write(g + "/SNDDIR", dirs[3]);
            write(g + "/WORDS.TOK", body(4, 10));
            write(g + "/OBJECT", coco_game::OBJECT);
        }
        bytes vol;
        std::vector<bytes> tables(4);
        for (std::size_t k = 0; k < std::size(resources); ++k) {
            tables[std::min<std::size_t>(k, 3)] =
                cat({tables[std::min<std::size_t>(k, 3)], entry(0, vol.size())});
            vol = cat({vol, packed7(0, resources[k].size(), resources[k])});
        }
        // The header's offsets of the logic, picture, view and sound tables, which follow it.
        constexpr std::size_t HEADER = 8;
        const std::size_t picture = HEADER + tables[0].size();
        const std::size_t view = picture + tables[1].size();
        const std::size_t sound = view + tables[2].size();
        write(dir + "/kq4/KQ4DIR", cat({le16(HEADER), le16(picture), le16(view), le16(sound),
                                        tables[0], tables[1], tables[2], tables[3]}));
        write(dir + "/kq4/KQ4VOL.0", vol);
        write(dir + "/kq4/WORDS.TOK", body(4, 10));
        write(dir + "/kq4/OBJECT", coco_game::OBJECT);
    }

    static bytes text_bytes(const fs::path& p) {
        const std::string text = text_of_file(p);
        return {text.begin(), text.end()};
    }

    // Checks that the example in `dir` wrote what its mode writes and what its comment names.
    void expect_outputs(const example& e, const std::string& dir) const {
        std::vector<std::string> outputs = mode_outputs(words_of(e.command));
        const std::vector<std::string> named = paths_in(e.comment);
        outputs.insert(outputs.end(), named.begin(), named.end());
        for (const std::string& o : outputs) {
            EXPECT_TRUE(exists(dir + "/" + o)) << e.where << ": " << e.command << " wrote no " << o;
        }
    }
};

TEST_F(Examples, EveryExampleOfTheDocumentsSucceedsAsItSays) {
    const std::vector<example> examples = every_example();
    // The README's and the manual page's own examples are among them.
    ASSERT_TRUE(std::any_of(examples.begin(), examples.end(), [](const example& e) {
        return e.where.starts_with("README.md") && e.command.starts_with("voxpak -v3 -c");
    }));
    ASSERT_TRUE(std::any_of(examples.begin(), examples.end(),
                            [](const example& e) { return e.where.starts_with("voxpak.1"); }));
    int made = -1;
    for (const example& e : examples) {
        const std::string dir = "block" + std::to_string(e.block);
        if (e.block != made) {
            make_files(dir);
            made = e.block;
        }
        const std::vector<std::string> words = words_of(e.command);
        if (words.empty()) {
            continue;
        }
        if (words[0] != "voxpak") {
            // A command that opens what an example wrote: it must be there.
            if (words[0].ends_with("open") && words.size() == 2) {
                EXPECT_TRUE(exists(dir + "/" + words[1])) << e.where << ": " << e.command;
            }
            continue;
        }
        const run_result r = run(std::vector<std::string>(words.begin() + 1, words.end()), dir);
        const int status = expected_status(e.comment);
        EXPECT_EQ(r.status, status) << e.where << ": " << e.command << "\n" << r.err;
        if (status != 0) {
            continue;
        }
        EXPECT_EQ(r.err, "") << e.where << ": " << e.command;
        EXPECT_TRUE(r.out.ends_with(console("Done!\n\n"))) << e.where << ": " << e.command;
        expect_outputs(e, dir);
    }
}

// The README's quick start, in its first screen, ports a game: its commands write the
// Coco's files, and the page that it says to open.
TEST_F(Examples, TheQuickStartPortsAGame) {
    const std::vector<std::string> lines =
        lines_of(text_of_file(fs::path(VOXPAK_SOURCE_DIR) / "README.md"));
    const auto start = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.starts_with("## Quick start");
    });
    ASSERT_NE(start, lines.end());
    constexpr std::ptrdiff_t FIRST_SCREEN = 30;
    EXPECT_LT(start - lines.begin(), FIRST_SCREEN);
    std::vector<std::string> commands;
    for (auto it = start + 1; it != lines.end() && !it->starts_with("## "); ++it) {
        if (it->starts_with("    ") && is_command(trimmed(*it))) {
            commands.push_back(split_comment(trimmed(*it), "", 0).command);
        }
    }
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front(), "voxpak -v3 -c -t game coco");
    make_files("q");
    for (const std::string& c : commands) {
        const std::vector<std::string> words = words_of(c);
        const run_result r = run(std::vector<std::string>(words.begin() + 1, words.end()), "q");
        EXPECT_EQ(r.status, 0) << c << "\n" << r.err;
        EXPECT_EQ(r.err, "") << c;
    }
    for (const char* f : {"logDir", "picDir", "viewDir", "sndDir", "vol.0", "words.tok", "object",
                          "toc", "look/index.html"}) {
        EXPECT_TRUE(exists(std::string("q/coco/") + f)) << f;
    }
}

} // namespace
} // namespace voxpak::e2e
