// A JSON string literal for the helpers' output, which only the Python harness reads.
#pragma once

#include <string>

// Bytes outside printable ASCII are written as \u00XX, so that every line stays ASCII.
inline std::string jsonString(const std::string& s)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}
