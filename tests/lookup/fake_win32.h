// A scripted Win32 for the lookup's unit tests: each call answers as the script
// says and is logged with the arguments the lookup passed.
#pragma once

#include "win32.h"

#include <string>
#include <vector>

struct FakeWin32 {
    // The script: what each call answers.
    bool ntdllLoaded = true;
    bool queryExported = true;
    bool kernel32Loaded = true;
    bool imageNameExported = true;
    LONG queryStatus = 0;
    DWORD parentId = 4321;
    bool openSucceeds = true; // a refused open leaves ERROR_ACCESS_DENIED
    bool parentTimeReadable = true;
    bool selfTimeReadable = true;
    unsigned long long parentCreated = 1000;
    unsigned long long selfCreated = 2000;
    // What GetModuleFileNameEx and QueryFullProcessImageName find, in the ANSI
    // code page and in UTF-16; empty: they fail. A limited handle reads only the
    // image name.
    std::string parentPath = "C:\\Windows\\System32\\cmd.exe";
    std::string imagePath = "C:\\Windows\\System32\\cmd.exe";
    std::u16string parentPathW = u"C:\\Windows\\System32\\cmd.exe";
    std::u16string imagePathW = u"C:\\Windows\\System32\\cmd.exe";
    bool imageNameWExported = true;

    // The log: calls in order, with the handles named "self" and "parent" and the
    // modules by their names.
    std::vector<std::string> calls;
    HANDLE queriedProcess = nullptr;
    ULONG informationClass = ~0u, informationLength = 0;
    bool returnLengthAsked = false;
    DWORD desiredAccess = 0, openedId = 0; // of the last open
    std::vector<DWORD> openAccess;         // of every open, in order
    BOOL inheritHandle = -1;
    HMODULE fileNameModule = reinterpret_cast<HMODULE>(1);
    const void *fileNameBuffer = nullptr;
    DWORD fileNameSize = 0;
    DWORD imageNameFlags = ~0u;

    DWORD lastError = 0; // what GetLastError gives
};

// The fake that the Win32 calls consult; tests reset it between cases.
extern FakeWin32 fake;

// The handle values the fake gives out: the parent opened with full access,
// and with limited access.
extern const HANDLE kFakeSelf, kFakeParent, kFakeLimitedParent;
