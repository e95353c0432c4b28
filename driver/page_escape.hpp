// How the page shows text: escaped for HTML, and so that two names that differ look
// different (page.hpp's html_escape says how).
#pragma once

#include "page.hpp"

#include <string>
#include <string_view>

namespace voxpak {

// Whether line feeds and tabs are kept, as in the report's lines, or escaped, as in a name.
enum class breaks { kept, escaped };

// `text` escaped onto `out`, its escapes shown as `how` says.
void append_escaped(std::string& out, std::string_view text, escapes how, breaks lines);

} // namespace voxpak
