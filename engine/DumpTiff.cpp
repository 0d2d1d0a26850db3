#include "engine/DumpTiff.h"

#include "engine/TiffOpenW.h"

namespace {

// Process-wide, as the dump is one operation at a time on the UI thread.
FILE* g_dumpStream = nullptr;
tdir_t g_directoryCount = 0;
int32_t g_directoryCounter = 0;

int PageLabelNumber(TIFF* tif) {
    uint16_t first = 0, second = 0;
    if (TIFFGetField(tif, TIFFTAG_PAGENUMBER, &first, &second)) {
        if (second != 0)
            return second;
        if (first != 0)
            return first;
    }
    return g_directoryCounter;
}

} // namespace

void DumpDirectory(TIFF* tif) {
    if (g_directoryCount > 1)
        fprintf(g_dumpStream, "Page %d ", PageLabelNumber(tif));
    TIFFPrintDirectory(tif, g_dumpStream, TIFFPRINT_NONE);
}

DumpSource OpenDumpSource(const wchar_t* path) {
    DisableTiffMessages();
    return DumpSource(TIFFOpenW(path, "rc"));
}

void DumpOpenTiff(TIFF* tif, FILE* stream, int directoryIndex) {
    g_dumpStream = stream;
    g_directoryCount = TIFFNumberOfDirectories(tif);
    if (directoryIndex == -1) {
        // libtiff refuses a directory whose offset it has already read, so a
        // chain that loops back ends the loop after the last new directory.
        g_directoryCounter = 0;
        do {
            ++g_directoryCounter;
            DumpDirectory(tif);
        } while (TIFFReadDirectory(tif));
    } else if (TIFFSetDirectory(tif, static_cast<tdir_t>(directoryIndex))) {
        DumpDirectory(tif);
    }
}

int DumpTiffFile(const wchar_t* path, FILE* stream, int directoryIndex) {
    const DumpSource tif = OpenDumpSource(path);
    if (tif)
        DumpOpenTiff(tif.get(), stream, directoryIndex);
    return 0;
}
