// Decodes file names as the Linux stand-in does, for a test that holds it to
// Python's own decoder: each line of standard input is a name's bytes in hex,
// and each line of output the UTF-16 units it becomes, little-endian, in hex.
// Each name lies in a heap block of its own length, with no terminator, so that
// under AddressSanitizer a read past its end fails.
#include "file_name.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

int main()
{
    std::ios::sync_with_stdio(false);
    for (std::string line; std::getline(std::cin, line);) {
        std::string bytes;
        for (std::size_t at = 0; at + 1 < line.size(); at += 2)
            bytes.push_back(static_cast<char>(std::stoi(line.substr(at, 2), nullptr, 16)));
        const std::unique_ptr<char[]> exact(new char[bytes.size()]);
        std::memcpy(exact.get(), bytes.data(), bytes.size());
        std::vector<char16_t> units(bytes.size());
        units.resize(fileNameToUtf16(exact.get(), bytes.size(), units.data()));
        char hex[5];
        for (const char16_t unit : units) {
            std::snprintf(hex, sizeof hex, "%02x%02x", unit & 0xFF, unit >> 8);
            std::cout << hex;
        }
        std::cout << '\n';
    }
    return 0;
}
