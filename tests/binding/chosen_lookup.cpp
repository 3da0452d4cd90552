// A lookup whose answer the test chooses, for the binding built a second time
// against it (never installed): ElderpathW finds the UTF-16 units that
// ELDERPATH_CHOSEN_UNITS holds, four hex digits each, and finds nothing
// without it, so that a test can hand the binding's text conversion any UTF-16.
// Elderpath finds nothing.
#include "Elderpath.h"

#include <cstdlib>
#include <cstring>
#include <string>

bool Elderpath(char *)
{
    return false;
}

bool ElderpathW(char16_t *path)
{
    const char *hex = std::getenv("ELDERPATH_CHOSEN_UNITS");
    if (!hex)
        return false;
    std::size_t units = 0;
    for (; units + 1 < ELDERPATH_WIDE_PATH_SIZE && hex[4 * units]; ++units)
        path[units] =
            static_cast<char16_t>(std::stoul(std::string(hex + 4 * units, 4), nullptr, 16));
    path[units] = 0;
    return true;
}
