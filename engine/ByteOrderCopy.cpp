#include "engine/ByteOrderCopy.h"

#include "engine/RawPageCopy.h"

namespace {

// Codecs whose decoded bytes are the samples in the file's byte order. JPEG data is byte-order
// free, and the bilevel and 2/4-bit codecs never carry samples wider than a byte.
bool CodecFollowsFileByteOrder(uint16_t compression) {
    switch (compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_LZMA:
    case COMPRESSION_ZSTD:
        return true;
    default:
        return false;
    }
}

// The widths that libtiff swaps when it reads a file of the other byte order.
bool IsSwappedWidth(uint16_t bitsPerSample) {
    return bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32 || bitsPerSample == 64;
}

class UnitBuffer {
public:
    explicit UnitBuffer(tmsize_t size) : m_data(size > 0 ? _TIFFmalloc(size) : nullptr), m_size(size) {}
    ~UnitBuffer() { _TIFFfree(m_data); }
    UnitBuffer(const UnitBuffer&) = delete;
    UnitBuffer& operator=(const UnitBuffer&) = delete;

    void* Data() const { return m_data; }
    tmsize_t Size() const { return m_size; }

private:
    void* m_data;
    tmsize_t m_size;
};

// Writes every strip or tile of the output's current page once, from the input's decoded data.
// libtiff swaps the samples into host order on reading and into the output's order on writing.
int WriteDecodedUnits(TIFF* in, TIFF* out) {
    const bool tiled = TIFFIsTiled(in) != 0;
    const uint32_t count = tiled ? TIFFNumberOfTiles(in) : TIFFNumberOfStrips(in);
    if (count == 0)
        return 1;
    UnitBuffer buffer(tiled ? TIFFTileSize(in) : TIFFStripSize(in));
    if (!buffer.Data())
        return 0;
    for (uint32_t i = 0; i < count; ++i) {
        tmsize_t size = tiled ? TIFFReadEncodedTile(in, i, buffer.Data(), buffer.Size())
                              : TIFFReadEncodedStrip(in, i, buffer.Data(), buffer.Size());
        if (size < 0)
            return 0;
        tmsize_t written = tiled ? TIFFWriteEncodedTile(out, i, buffer.Data(), size)
                                 : TIFFWriteEncodedStrip(out, i, buffer.Data(), size);
        if (written < 0)
            return 0;
    }
    return 1;
}

} // namespace

bool PageSamplesNeedSwap(TIFF* in, TIFF* out) {
    if (TIFFIsBigEndian(in) == TIFFIsBigEndian(out))
        return false;
    uint16_t bitsPerSample = 1;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(in, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetFieldDefaulted(in, TIFFTAG_COMPRESSION, &compression);
    return IsSwappedWidth(bitsPerSample) && CodecFollowsFileByteOrder(compression) &&
           TIFFIsCODECConfigured(compression);
}

int CopyPageKeepingSamples(TIFF* in, TIFF* out) {
    if (!PageSamplesNeedSwap(in, out))
        return CopyPageRaw(in, out);
    CopyPageTags(in, out);
    return WriteDecodedUnits(in, out);
}
