// A lookup whose answer the test chooses, for the binding built a second time
// against it (never installed): ElderpathW finds the UTF-16 units that
// ELDERPATH_CHOSEN_UNITS holds, four hex digits each, and finds nothing
// without it, so that a test can hand the binding's text conversion any UTF-16.
// Elderpath finds nothing; ElderpathsW lists what ElderpathW finds as often as
// the test asks.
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

// The chosen path, listed ELDERPATH_CHOSEN_COUNT times (0 without it), and the
// end ELDERPATH_CHOSEN_END names by its number; a found that asks to stop
// ends it at once, with ELDERPATH_STOPPED.
ElderpathEnd ElderpathsW(char16_t *path, ElderpathFound found, void *context)
{
    const char *count = std::getenv("ELDERPATH_CHOSEN_COUNT");
    const char *end = std::getenv("ELDERPATH_CHOSEN_END");
    const unsigned long listed = count ? std::stoul(count) : 0;
    if (listed > 0 && !ElderpathW(path))
        return ELDERPATH_REFUSED;
    for (unsigned long at = 0; at < listed; ++at)
        if (!found(context, path))
            return ELDERPATH_STOPPED;
    return static_cast<ElderpathEnd>(end ? std::stoi(end) : ELDERPATH_ROOT);
}
