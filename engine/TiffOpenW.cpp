#include "engine/TiffOpenW.h"

#include <cstdint>
#include <windows.h>

namespace {

const char kModule[] = "TIFFOpenW";

struct OpenKind {
    DWORD access;
    DWORD disposition;
    DWORD attributes;
};

// Mirrors libtiff's own mode parser: the first character (and a '+' after "r")
// decides the access; the other letters are libtiff's business.
bool ClassifyMode(const char* mode, OpenKind* kind) {
    const DWORD readWrite = GENERIC_READ | GENERIC_WRITE;
    switch (mode ? mode[0] : '\0') {
    case 'r':
        if (mode[1] == '+')
            *kind = {readWrite, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL};
        else
            *kind = {GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_READONLY};
        return true;
    case 'a':
        *kind = {readWrite, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL};
        return true;
    case 'w':
        *kind = {readWrite, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL};
        return true;
    default:
        TIFFErrorExt(0, kModule, "\"%s\": Bad mode", mode ? mode : "");
        return false;
    }
}

} // namespace

void DisableTiffMessages() {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
}

TIFF* TIFFOpenW(const wchar_t* path, const char* mode) {
    OpenKind kind;
    if (!path || !ClassifyMode(mode, &kind))
        return nullptr;

    HANDLE file = CreateFileW(path, kind.access, FILE_SHARE_READ, nullptr, kind.disposition, kind.attributes, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        TIFFErrorExt(0, kModule, "%ls: Cannot open", path);
        return nullptr;
    }

    return TiffOpenFile(file, mode);
}

TIFF* TiffOpenFile(HANDLE file, const char* mode) {
    // libtiff's win32 I/O takes the HANDLE through TIFFFdOpen's int; kernel
    // handles keep their value in the low 32 bits.
    TIFF* tif = TIFFFdOpen(static_cast<int>(reinterpret_cast<intptr_t>(file)), "<unknown>", mode);
    if (!tif) {
        CloseHandle(file);
        return nullptr;
    }
    if (TIFFIsBigTIFF(tif)) {
        TIFFClose(tif); // closes the OS file too
        return nullptr;
    }
    return tif;
}
