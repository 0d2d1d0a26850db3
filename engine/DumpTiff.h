// Writing a TIFF file's directories as libtiff's directory printout text.
#pragma once

#include <cstdio>
#include <memory>
#include <tiffio.h>

struct DumpSourceCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
// A source file that the dump holds open; it closes itself.
using DumpSource = std::unique_ptr<TIFF, DumpSourceCloser>;

// Prints every directory (directoryIndex -1) or the one with that 0-based number
// to stream, which the caller opened in text mode and closes. Always returns 0.
int DumpTiffFile(const wchar_t* path, FILE* stream, int directoryIndex);
// The file opened as the dump reads it (read only, strips as the file stores them), or null when
// it cannot be opened as a classic TIFF.
DumpSource OpenDumpSource(const wchar_t* path);
// DumpTiffFile on a file that OpenDumpSource opened.
void DumpOpenTiff(TIFF* tif, FILE* stream, int directoryIndex);
// Writes the page label (when the file has several directories) and the printout
// of tif's current directory.
void DumpDirectory(TIFF* tif);
