/*
 * Makes script-chosen texts fit for output in two ways: printable escapes control bytes one byte
 * at a time for the host's lines, and drawableText walks the text one UTF-8 character at a time
 * with characterLength and puts '?' for each byte that begins none.
 */
#include "host/host_printable.h"

#include <cstdio>

namespace VadiZov::host {

std::string printable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c < 32 || c == 127) {
                char escaped[5];
                // Room for a backslash, three digits and the terminator; the byte is at most 127
                // here, so byte 27 gives "\027".
                std::snprintf(escaped, sizeof escaped, "\\%03u", unsigned(c));
                out += escaped;
            } else {
                // Bytes from 128 up pass unchanged, so UTF-8 text keeps its characters.
                out += ch;
            }
        }
    }
    return out;
}

namespace {

// The length of the well-formed UTF-8 character at the start of `text`, or 0.
size_t characterLength(std::string_view text)
{
    // Past the end it reads 0, which no follows range accepts, so a cut character gives 0 rather
    // than a read beyond the text.
    const auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const auto follows = [&](size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
        return byte(i) >= low && byte(i) <= high;
    };
    const unsigned lead = byte(0);
    if (lead < 0x80)
        return 1;
    // C0 and C1 could only begin overlong forms, and F5 and above lie past U+10FFFF, so none of
    // them begins a character.
    if (lead >= 0xC2 && lead <= 0xDF)
        return follows(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // No overlong forms (E0 below A0) and no surrogates (ED from A0).
        const bool second = lead == 0xE0 ? follows(1, 0xA0) : lead == 0xED ? follows(1, 0x80, 0x9F) : follows(1);
        return second && follows(2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const bool second = lead == 0xF0 ? follows(1, 0x90) : lead == 0xF4 ? follows(1, 0x80, 0x8F) : follows(1);
        return second && follows(2) && follows(3) ? 4 : 0;
    }
    return 0;
}

} // namespace

std::string drawableText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const size_t length = characterLength(text);
        if (length == 0) {
            out += '?';
            text.remove_prefix(1);
        } else {
            out.append(text.substr(0, length));
            text.remove_prefix(length);
        }
    }
    return out;
}

} // namespace VadiZov::host
