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
                std::snprintf(escaped, sizeof escaped, "\\%03u", unsigned(c));
                out += escaped;
            } else {
                out += ch;
            }
        }
    }
    return out;
}

} // namespace VadiZov::host
