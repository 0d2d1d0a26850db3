#include "engine/SplitPageWriter.h"

#include <windows.h>

#include <shlwapi.h>

#include <cstdlib>
#include <memory>

#include "engine/JpegStreamExtract.h"
#include "engine/JpegTiffPage.h"
#include "engine/MergeEngine.h"
#include "engine/OwnedBuffers.h"
#include "engine/RawPageCopy.h"
#include "engine/TiffOpenW.h"
#include "services/FileHelpers.h"

namespace {

class TiffOutput {
public:
    explicit TiffOutput(TIFF* tif) : m_tif(tif) {}
    // TIFFClose writes the page's pending directory.
    ~TiffOutput() {
        if (m_tif)
            TIFFClose(m_tif);
    }
    TiffOutput(const TiffOutput&) = delete;
    TiffOutput& operator=(const TiffOutput&) = delete;

    TIFF* Get() const { return m_tif; }

private:
    TIFF* m_tif;
};

bool HasNoJpegTables(TIFF* in) {
    uint32_t count = 0;
    void* tables = nullptr;
    TIFFGetField(in, TIFFTAG_JPEGTABLES, &count, &tables);
    return static_cast<uint16_t>(count) == 0 && !tables;
}

bool IsOneStripCoveringImage(TIFF* in) {
    uint32_t rowsPerStrip = 0;
    uint32_t imageLength = 0;
    TIFFGetField(in, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    TIFFGetField(in, TIFFTAG_IMAGELENGTH, &imageLength);
    return TIFFNumberOfStrips(in) == 1 && rowsPerStrip >= imageLength;
}

// The pages whose stream was taken from their JPEGInterchangeFormat bytes: table-less pages in
// several strips, which few readers take as they are. Old-style JPEG pages never qualify.
bool KeepModeRewritesPage(TIFF* in, const T2P* t2p) {
    uint32_t offset = 0;
    uint32_t length = 0;
    return HasNoJpegTables(in) && !IsOneStripCoveringImage(in) && GetJpegInterchangeFields(in, &offset, &length) &&
           IsJpegStreamPhotometric(t2p->photometric);
}

// A little-endian TIFF whose one strip is the stream; false when nothing was written.
bool WriteSingleImageTiff(const wchar_t* path, const BYTE* stream, int length, const T2P* t2p, int* result) {
    if (!IsJpegStreamPhotometric(t2p->photometric))
        return false;
    TiffOutput out(TIFFOpenW(path, "w"));
    if (!out.Get())
        return false;
    *result = WriteJpegAsTiffPage(out.Get(), stream, static_cast<UINT>(length), t2p->x_resolution, t2p->y_resolution);
    return true;
}

int WriteJpgFile(const wchar_t* path, const BYTE* stream, int length) {
    WCHAR jpgPath[MAX_PATH];
    if (lstrlenW(path) >= MAX_PATH)
        return FALSE;
    lstrcpynW(jpgPath, path, MAX_PATH);
    if (!PathRenameExtensionW(jpgPath, L".jpg"))
        return FALSE;
    return WriteWholeFile(jpgPath, stream, static_cast<UINT>(length));
}

// Writes the page from its stream as the mode says; false when the mode leaves it to the raw copy.
bool WriteFromStream(TIFF* in, const wchar_t* path, const T2P* t2p, int mode, const BYTE* stream, int length,
                     int* result) {
    switch (mode) {
    case SPLIT_JPEG_KEEP:
        return KeepModeRewritesPage(in, t2p) && WriteSingleImageTiff(path, stream, length, t2p, result);
    case SPLIT_JPEG_TO_JPG:
        *result = WriteJpgFile(path, stream, length);
        return true;
    case SPLIT_JPEG_SINGLE_IMAGE:
        return WriteSingleImageTiff(path, stream, length, t2p, result);
    default:
        return false;
    }
}

// The page as stored, in the source's byte order so that its samples stay as they are.
int WriteRawPage(TIFF* in, const wchar_t* path) {
    TiffOutput out(TIFFOpenW(path, TIFFIsBigEndian(in) ? "wb" : "wl"));
    if (!out.Get())
        return 0;
    return CopyPageRaw(in, out.Get());
}

} // namespace

int SplitWritePage(TIFF* in, const wchar_t* path, int page, T2P* t2p, int mode) {
    if (!in || !t2p || page < 0 || page >= t2p->page_count)
        return 0;
    t2p->current_page = static_cast<uint16_t>(page);
    t2p_read_tiff_image(t2p, in);
    if (IsJpegCompression(t2p->compression)) {
        BYTE* stream = nullptr;
        int length = 0;
        ExtractJpegStream(in, &stream, &length, t2p);
        if (stream) {
            HeapBytes owned(stream);
            int result = 0;
            if (WriteFromStream(in, path, t2p, mode, stream, length, &result))
                return result;
        }
    }
    return WriteRawPage(in, path);
}
