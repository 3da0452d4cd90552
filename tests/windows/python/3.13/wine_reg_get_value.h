/* Force-included into py.exe and pyw.exe. Wine 8.0's RegGetValueW refuses, with
   ERROR_INVALID_PARAMETER, the flags RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ that
   launcher2.c passes for every registry read and Windows accepts, unless
   RRF_NOEXPAND comes with them: without it, py.exe finds no Python. The values
   the tests register are REG_SZ, which expanding would leave as they are. */
#include <windows.h>

static inline LSTATUS wine_reg_get_value(HKEY key, LPCWSTR subkey, LPCWSTR value, DWORD flags,
                                         LPDWORD type, PVOID data, LPDWORD size)
{
    if ((flags & RRF_RT_REG_EXPAND_SZ) && (flags & RRF_RT_ANY) != RRF_RT_ANY) {
        flags |= RRF_NOEXPAND;
    }
    return RegGetValueW(key, subkey, value, flags, type, data, size);
}
#define RegGetValueW wine_reg_get_value
