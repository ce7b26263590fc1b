// Texts a script chose (paths, mesh names, error texts) printed inside the host's own lines: a
// control character is written as an escape, so a script cannot start a line that reads as the
// host's ("summary: ...") or carry terminal control sequences.
#pragma once

#include <string>
#include <string_view>

namespace VadiZov::host {

// \n, \r and \t as themselves escaped, a backslash doubled, every other byte below 32 and 127 as
// \ddd in decimal, as the library escapes the texts it writes; everything else unchanged.
std::string printable(std::string_view text);

// The text with every byte that does not begin a well-formed UTF-8 character (or lies inside a
// cut or malformed one) as '?': what the picture's text drawing takes, which fails the whole
// picture on a text that is no UTF-8.
std::string drawableText(std::string_view text);

} // namespace VadiZov::host
