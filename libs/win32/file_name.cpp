// The Linux stand-in's decoding of file names into UTF-16, as Python 3 decodes them.
#include "file_name.h"

// A sequence ends at its first wrong byte, which then starts afresh.
std::size_t fileNameToUtf16(const char *name, std::size_t length, char16_t *wide)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(name);
    std::size_t units = 0;
    for (std::size_t at = 0; at < length;) {
        const unsigned char lead = bytes[at];
        // The sequence's length, and the range of its second byte, which rules
        // out overlong forms, encoded surrogates and values above U+10FFFF.
        std::size_t expected = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead < 0x80) {
            expected = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            expected = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            expected = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            expected = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        std::size_t right = 1;
        while (right < expected && at + right < length &&
               bytes[at + right] >= (right == 1 ? low : 0x80) &&
               bytes[at + right] <= (right == 1 ? high : 0xBF))
            ++right;
        if (right < expected || expected == 0) {
            for (std::size_t escaped = 0; escaped < right; ++escaped)
                wide[units++] = static_cast<char16_t>(0xDC00 + bytes[at + escaped]);
            at += right;
            continue;
        }
        char32_t code = expected == 1 ? lead : lead & (0x7F >> expected);
        for (std::size_t next = 1; next < expected; ++next)
            code = code << 6 | (bytes[at + next] & 0x3F);
        if (code >= 0x10000) {
            wide[units++] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            wide[units++] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            wide[units++] = static_cast<char16_t>(code);
        }
        at += expected;
    }
    return units;
}
