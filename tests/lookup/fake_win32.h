// A scripted Win32 for the lookup's unit tests: a line of processes above this
// one, each answering as the script says, and every call logged with the
// arguments the lookup passed.
#pragma once

#include "win32.h"

#include <string>
#include <vector>

// A process as the fake's calls see it.
struct FakeProcess {
    DWORD id = 0;
    DWORD creatorId = 0;  // what the native query gives for it
    LONG queryStatus = 0; // the native query's status on its handle
    unsigned long long created = 1000;
    bool timeReadable = true;
    DWORD openError = 0; // what a refused open leaves; 0: it opens
    // What GetModuleFileNameEx and QueryFullProcessImageName find, in the ANSI
    // code page and in UTF-16; empty: they fail. A limited handle reads only the
    // image name.
    std::string path = "C:\\Windows\\System32\\cmd.exe";
    std::string imagePath = "C:\\Windows\\System32\\cmd.exe";
    std::u16string pathW = u"C:\\Windows\\System32\\cmd.exe";
    std::u16string imagePathW = u"C:\\Windows\\System32\\cmd.exe";
};

struct FakeWin32 {
    FakeWin32();

    // The script: the modules, and the processes. An id that no process of the
    // line bears names no process: opening it fails with ERROR_INVALID_PARAMETER.
    bool ntdllLoaded = true;
    bool queryExported = true;
    bool kernel32Loaded = true;
    bool imageNameExported = true;
    bool imageNameWExported = true;
    FakeProcess self;
    std::vector<FakeProcess> line; // the parent first, then each one's creator

    FakeProcess &parent()
    {
        return line.front();
    }
    // Makes the line count processes long, each created before the one below it
    // and each the creator of the one below, the last with creator id 0.
    void lineOf(unsigned count);

    // The log: calls in order, with the handles named "self", "parent" (or
    // "creator N", N from 2, for those above it) and "limited ..." when opened
    // with limited access, and the modules by their names.
    std::vector<std::string> calls;
    HANDLE queriedProcess = nullptr;
    ULONG informationClass = ~0u, informationLength = 0;
    bool returnLengthAsked = false;
    DWORD desiredAccess = 0, openedId = 0; // of the last open
    std::vector<DWORD> openAccess;         // of every open, in order
    std::vector<DWORD> openedIds;          // of every open, in order
    BOOL inheritHandle = -1;
    HMODULE fileNameModule = reinterpret_cast<HMODULE>(1);
    const void *fileNameBuffer = nullptr;
    DWORD fileNameSize = 0;
    DWORD imageNameFlags = ~0u;
    int handlesOpen = 0; // opened and not yet closed
    bool closedUnknownHandle = false;

    DWORD lastError = 0; // what GetLastError gives
};

// The fake that the Win32 calls consult; tests reset it between cases.
extern FakeWin32 fake;

// The pseudo-handle of this process.
extern const HANDLE kFakeSelf;
