// Opening TIFF files by UTF-16 path, and the engine-wide silencing of libtiff.
#pragma once

#include <tiffio.h>

// Modes: "r", "r+", "a", "w" followed by libtiff's option letters ("rc", "wb", "wl").
// The handle owns the OS file (opened with read sharing only); TIFFClose closes both.
// Null on a bad mode, an OS refusal or a file libtiff refuses (BigTIFF included).
TIFF* TIFFOpenW(const wchar_t* path, const char* mode);

// Sets libtiff's error handler, then its warning handler, to none.
void DisableTiffMessages();
