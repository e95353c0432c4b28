/*
 * Checks the conversion of text between UTF-8 and UTF-16, the way a path keeps its text, and the
 * choice of temporary names. Two tables of texts drive the conversions: one is run in both
 * directions, the other holds malformed UTF-8 and runs only towards UTF-16. The temporary names
 * are tested with a callback that returns prepared error codes, so no file is made.
 */
#include "files/native.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace voxpak {
namespace {

struct text_row {
    const char* what;
    std::string utf8;
    std::u16string utf16;
};

// Texts that convert unchanged in both directions.
const text_row BOTH_WAYS[] = {
    {"empty", "", u""},
    {"ASCII", "sound.1", u"sound.1"},
    {"two bytes", "\xD0\xB7\xD0\xB2", u"\u0437\u0432"},        // зв
    {"last of two bytes", "\xDF\xBF", u"\u07FF"},              //
    {"first of three bytes", "\xE0\xA0\x80", u"\u0800"},       //
    {"three bytes", "\xE9\x9F\xB3", u"\u97F3"},                // 音
    {"last before the surrogates", "\xED\x9F\xBF", u"\uD7FF"}, //
    {"last of the plane", "\xEF\xBF\xBF", u"\uFFFF"},          //
    {"surrogate pair", "\xF0\x9F\x8E\xB5", u"\U0001F3B5"},     // 🎵
    {"last code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},    //
    {"unpaired high surrogate",
     "a\xED\xA0\xBD"
     "b",
     {u'a', 0xD83D, u'b'}},
    {"unpaired low surrogate", "\xED\xBE\xB5", {0xDFB5}},
    {"high surrogate at the end", "x\xED\xA0\xBC", {u'x', 0xD83C}},
    {"low before high", "\xED\xBE\xB5\xED\xA0\xBC", {0xDFB5, 0xD83C}},
};

TEST(Native, ConvertsBothWays) {
    for (const text_row& row : BOTH_WAYS) {
        SCOPED_TRACE(row.what);
        // Unpaired surrogates must survive too: 0xD83D becomes the three bytes ED A0 BD and comes
        // back as itself. A low one before a high one stays two units, not a pair.
        EXPECT_EQ(to_utf8(row.utf16), row.utf8);
        EXPECT_EQ(to_utf16(row.utf8), row.utf16);
    }
}

// Each byte that begins no whole, well-formed sequence becomes one U+FFFD; what follows it
// is read afresh.
const text_row MALFORMED[] = {
    {"lone continuation byte", "a\x80z", u"a\uFFFDz"},
    {"overlong two bytes", "\xC0\xAF", u"\uFFFD\uFFFD"},
    {"overlong three bytes", "\xE0\x9F\xBF", u"\uFFFD\uFFFD\uFFFD"},
    {"overlong four bytes", "\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"no such first byte", "\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"cut short at the end", "\xE9\x9F", u"\uFFFD\uFFFD"},
    {"cut short by ASCII",
     "\xF0\x9F\x8E"
     "a",
     u"\uFFFD\uFFFD\uFFFD"
     "a"},
    {"cut short by a new sequence", "\xE9\xE9\x9F\xB3", u"\uFFFD\u97F3"},
};

TEST(Native, MalformedBytesBecomeReplacementCharacters) {
    for (const text_row& row : MALFORMED) {
        SCOPED_TRACE(row.what);
        // One way only, because U+FFFD does not tell which byte it replaced.
        EXPECT_EQ(to_utf16(row.utf8), row.utf16);
    }
}

TEST(Native, PathsKeepTheirText) {
    // Covers a character outside the first plane and a trailing slash, which must not be dropped.
    for (const std::string text : {"sound.1", "звук/音/🎵.cc3", "a/b/"}) {
        EXPECT_EQ(path_text(to_path(text)), text);
    }
}

// A temporary name that is taken is tried again with another, a few times at most; any other
// failure ends the tries at once.
TEST(Native, TemporaryNamesAreTriedAgainOnlyWhileTaken) {
    const struct {
        const char* what;
        // Must not be empty, or the index computed in the callback would wrap.
        std::vector<int> errors; // what each try gives, the last one again for every later try
        std::size_t tries;
        int error;
    } rows[] = {
        {"free at once", {0}, 1, 0},
        {"taken twice", {EEXIST, EEXIST, 0}, 3, 0},
        {"always taken", {EEXIST}, 8, EEXIST},
        {"refused", {EEXIST, EACCES, 0}, 2, EACCES},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<std::string> tried;
        const temporary_made made = make_temporary("dir", [&](const std::string& path) {
            tried.push_back(path);
            // The path is already in `tried`, so the first try reads errors[0]. With {EEXIST} the
            // eighth reads min(8, 1) - 1 = 0, the same error again.
            return row.errors[std::min(tried.size(), row.errors.size()) - 1];
        });
        EXPECT_EQ(tried.size(), row.tries);
        EXPECT_EQ(made.error, row.error);
        // A failure gives no path, not the last name tried.
        EXPECT_EQ(made.path, row.error == 0 ? tried.back() : std::string());
        for (std::size_t i = 0; i < tried.size(); ++i) {
            EXPECT_EQ(directory_of(tried[i]), "dir");
            EXPECT_EQ(leaf_of(tried[i]).substr(0, 8), ".voxpak-");
            // No name may come twice, even though nothing was created that could show it as taken.
            EXPECT_EQ(std::count(tried.begin(), tried.end(), tried[i]), 1) << tried[i];
        }
    }
}

} // namespace
} // namespace voxpak
