// Writing a TIFF file's directories as libtiff's directory printout text.
#pragma once

#include <cstdio>
#include <tiffio.h>

// Prints every directory (directoryIndex -1) or the one with that 0-based number
// to stream, which the caller opened in text mode and closes. Always returns 0.
int DumpTiffFile(const wchar_t* path, FILE* stream, int directoryIndex);
// Writes the page label (when the file has several directories) and the printout
// of tif's current directory.
void DumpDirectory(TIFF* tif);
