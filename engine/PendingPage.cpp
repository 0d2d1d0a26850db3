#include "engine/PendingPage.h"

#include <vector>

#include "engine/TiffOpenW.h"

namespace {

// Offsets of a classic TIFF are 32 bits.
constexpr uint64_t kClassicTiffLimit = 0xFFFFFFFFull;
// Room for a directory's entries and its longest values besides the strip tables: a 16-bit colour
// map takes 384 KB, JPEG tables and texts far less.
constexpr uint64_t kDirectoryRoom = 1ull << 20;

// Cuts the output back to `end`, when the output is a file of its own (TIFFOpenW's).
void CutFile(TIFF* out, uint64_t end) {
    if (end >= 8 && end < OutputFileEnd(out))
        SetTiffFileLength(out, end);
}

void PutValue(std::vector<uint8_t>& out, uint32_t value, int size, bool bigEndian) {
    for (int i = 0; i < size; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * (bigEndian ? size - 1 - i : i))));
}

// A directory of a one-pixel image, in the output's byte order.
std::vector<uint8_t> PlaceholderDirectory(bool bigEndian) {
    const uint16_t entries[][3] = {
        {TIFFTAG_IMAGEWIDTH, TIFF_SHORT, 1},
        {TIFFTAG_IMAGELENGTH, TIFF_SHORT, 1},
        {TIFFTAG_STRIPOFFSETS, TIFF_LONG, 0},
        {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, 1},
    };
    std::vector<uint8_t> bytes;
    PutValue(bytes, 4, 2, bigEndian);
    for (const auto& entry : entries) {
        PutValue(bytes, entry[0], 2, bigEndian);
        PutValue(bytes, entry[1], 2, bigEndian);
        PutValue(bytes, 1, 4, bigEndian);
        PutValue(bytes, entry[2], entry[1] == TIFF_SHORT ? 2 : 4, bigEndian);
        if (entry[1] == TIFF_SHORT)
            PutValue(bytes, 0, 2, bigEndian);
    }
    PutValue(bytes, 0, 4, bigEndian);
    return bytes;
}

// libtiff has no call that drops a directory being written: once data went out it refuses to set
// tags and to check the next page's layout until a directory has been written or read. Reading a
// placeholder directory appended for the purpose resets that state without touching the chain.
// Returns where the file ended before the placeholder.
uint64_t ResetWriteState(TIFF* out) {
    std::vector<uint8_t> placeholder = PlaceholderDirectory(TIFFIsBigEndian(out) != 0);
    thandle_t file = TIFFClientdata(out);
    const toff_t end = TIFFGetSeekProc(out)(file, 0, SEEK_END);
    const toff_t offset = (end + 1) & ~static_cast<toff_t>(1);
    const tmsize_t size = static_cast<tmsize_t>(placeholder.size());
    if (TIFFGetSeekProc(out)(file, offset, SEEK_SET) == offset &&
        TIFFGetWriteProc(out)(file, placeholder.data(), size) == size)
        TIFFSetSubDirectory(out, offset);
    return end;
}

} // namespace

uint64_t OutputFileEnd(TIFF* out) {
    TIFFSizeProc size = TIFFGetSizeProc(out);
    return size ? size(TIFFClientdata(out)) : 0;
}

void PageDataExtent(TIFF* out, uint64_t* begin, uint64_t* end) {
    *begin = 0;
    *end = 0;
    const uint32_t units = TIFFIsTiled(out) ? TIFFNumberOfTiles(out) : TIFFNumberOfStrips(out);
    for (uint32_t i = 0; i < units; ++i) {
        const uint64_t offset = TIFFGetStrileOffset(out, i), count = TIFFGetStrileByteCount(out, i);
        if (offset == 0 || count == 0)
            continue;
        *begin = *begin == 0 || offset < *begin ? offset : *begin;
        *end = offset + count > *end ? offset + count : *end;
    }
}

int WritePageDirectory(TIFF* out) {
    // The directory goes after the page's data, which is written last of all.
    uint64_t begin = 0, end = 0;
    PageDataExtent(out, &begin, &end);
    const uint32_t units = TIFFIsTiled(out) ? TIFFNumberOfTiles(out) : TIFFNumberOfStrips(out);
    if (end + kDirectoryRoom + 16ull * units > kClassicTiffLimit)
        return 0;
    return TIFFWriteDirectory(out);
}

void DiscardPageInProgress(TIFF* out) {
    // Encoded bytes still held in libtiff's buffer go out as the failed page's, before the cut.
    TIFFFlushData(out);
    uint64_t begin = 0, end = 0;
    PageDataExtent(out, &begin, &end);
    uint32_t width = 0;
    uint64_t cut = begin;
    if (begin != 0 || TIFFGetField(out, TIFFTAG_IMAGEWIDTH, &width)) {
        const uint64_t end = ResetWriteState(out);
        cut = begin != 0 ? begin : end;
    }
    // Changing the compression has the codec release its state.
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFFreeDirectory(out);
    TIFFCreateDirectory(out);
    if (cut != 0)
        CutFile(out, cut);
}

int PendingPage::Keep(int written) {
    if (!written)
        Discard();
    m_settled = true;
    return written;
}
