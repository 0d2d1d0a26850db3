#include "engine/SplitPageWriter.h"

#include <windows.h>

#include <shlwapi.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/JpegDecodeCheck.h"
#include "engine/JpegStreamExtract.h"
#include "engine/JpegTiffPage.h"
#include "engine/MergeEngine.h"
#include "engine/OwnedBuffers.h"
#include "engine/PendingPage.h"
#include "engine/RawPageCopy.h"
#include "engine/TiffHandles.h"
#include "engine/TiffOpenW.h"
#include "services/ErrorLog.h"
#include "services/FileHelpers.h"

namespace {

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

// The file that a page went to: whether the split made it (opened it for writing), or whether it
// could not be made at all.
struct PageFile {
    std::wstring path;
    bool made = false;
    bool refused = false;
};

// A little-endian TIFF whose one strip is the stream; false when nothing was written. An old-style
// JPEG page goes this way whatever its photometric: its stream says what it holds.
bool WriteSingleImageTiff(PageFile* file, const BYTE* stream, int length, const T2P* t2p, int* result) {
    if (!IsJpegStreamPhotometric(t2p->photometric) && t2p->compression != COMPRESSION_OJPEG)
        return false;
    TiffOutput out(TIFFOpenW(file->path.c_str(), "w"));
    if (!out.IsOpen()) {
        file->refused = true;
        return false;
    }
    file->made = true;
    *result = WriteJpegAsTiffPage(out.Tiff(), stream, static_cast<UINT>(length), t2p->x_resolution, t2p->y_resolution);
    return true;
}

// The stream as a .jpg file, unless decoders would refuse it: damaged tables in the source give a
// stream that no viewer opens, and such a file would pass for the page. A file of that name that
// could not be opened stays as it is: it is not the split's.
int WriteJpgFile(PageFile* file, const BYTE* stream, int length) {
    WCHAR jpgPath[MAX_PATH];
    if (file->path.size() >= MAX_PATH)
        return FALSE;
    lstrcpynW(jpgPath, file->path.c_str(), MAX_PATH);
    if (!PathRenameExtensionW(jpgPath, L".jpg"))
        return FALSE;
    file->path = jpgPath;
    if (!IsDecodableJpegStream(stream, static_cast<UINT>(length)))
        return FALSE;
    BOOL opened = FALSE;
    const BOOL written = WriteWholeFile(jpgPath, stream, static_cast<UINT>(length), &opened);
    file->made = opened != FALSE;
    file->refused = !file->made;
    return written;
}

// Writes the page from its stream as the mode says; false when the mode leaves it to the raw copy.
// Old-style JPEG pages keep their stream in every mode, since their raw copy cannot be decoded.
bool WriteFromStream(TIFF* in, PageFile* file, const T2P* t2p, int mode, const BYTE* stream, int length, int* result) {
    const bool oldStyle = t2p->compression == COMPRESSION_OJPEG;
    switch (mode) {
    case SPLIT_JPEG_KEEP:
        return (oldStyle || KeepModeRewritesPage(in, t2p)) && WriteSingleImageTiff(file, stream, length, t2p, result);
    case SPLIT_JPEG_TO_JPG:
        *result = WriteJpgFile(file, stream, length);
        return true;
    case SPLIT_JPEG_SINGLE_IMAGE:
        return WriteSingleImageTiff(file, stream, length, t2p, result);
    default:
        return oldStyle && WriteSingleImageTiff(file, stream, length, t2p, result);
    }
}

// The page as stored, in the source's byte order so that its samples stay as they are. The
// directory is written here rather than left to TIFFClose, so that its failure is seen.
int WriteRawPage(TiffInput& in, PageFile* file) {
    TiffOutput out(TIFFOpenW(file->path.c_str(), TIFFIsBigEndian(in.Tiff()) ? "wb" : "wl"));
    file->made = out.IsOpen();
    file->refused = !file->made;
    if (!out.IsOpen())
        return 0;
    return CopyPageRaw(in.Tiff(), out.Tiff(), in.CopyBuffer()) && WritePageDirectory(out.Tiff());
}

// The page's file as the mode writes it, or as the raw copy does; 0 when it was not written whole.
int WritePageFile(TiffInput& in, PageFile* file, int mode) {
    T2P* t2p = in.State();
    if (IsJpegCompression(t2p->compression)) {
        BYTE* stream = nullptr;
        int length = 0;
        ExtractJpegStream(in.Tiff(), &stream, &length, t2p);
        if (stream) {
            HeapBytes owned(stream);
            int result = 0;
            if (WriteFromStream(in.Tiff(), file, t2p, mode, stream, length, &result))
                return result;
        }
        if (t2p->compression == COMPRESSION_OJPEG)
            return 0;
    }
    return WriteRawPage(in, file);
}

// A page file left incomplete is removed, and the page reaches the error log: "创建失败" when its
// file could not be made, "写入失败" when the page could not be written whole.
void DiscardPageFile(const PageFile& file) {
    if (file.made)
        DeleteFileW(file.path.c_str());
    LogError(file.path.c_str(), file.refused ? ERRLOG_CREATE_FAILED : ERRLOG_WRITE_FAILED);
}

} // namespace

int SplitWritePage(TiffInput& in, const wchar_t* path, int page, int mode) {
    T2P* t2p = in.State();
    if (!in.IsOpen() || !t2p || page < 0 || static_cast<uint32_t>(page) >= t2p->page_count)
        return 0;
    t2p->current_page = static_cast<uint32_t>(page);
    t2p_read_tiff_image(t2p, in.Tiff());
    PageFile file{path};
    int result = 0;
    try {
        result = WritePageFile(in, &file, mode);
    } catch (...) {
        // A fatal error of the JPEG library ends the split, but not with the page's file opened
        // and left as a header without a page.
        DiscardPageFile(file);
        throw;
    }
    if (!result)
        DiscardPageFile(file);
    return result;
}
