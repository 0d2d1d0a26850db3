#include "engine/ByteOrderCopy.h"

#include "engine/OwnedBuffers.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include <zlib.h>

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

// The most that these codecs make of one stored byte: LZW's longest string of 4,096 bytes for a
// 12-bit code, with room to spare (Deflate's limit is 1,032, PackBits' 64).
constexpr uint64_t kMaxExpansion = 4096;
constexpr uint64_t kExpansionMargin = 1 << 20;

// Writes every strip or tile of the output's current page once, from the input's decoded data.
// libtiff swaps the samples into host order on reading and into the output's order on writing.
// A decoded unit larger than its stored bytes can make is refused before its buffer is taken.
int WriteDecodedUnits(TIFF* in, TIFF* out) {
    const StrileOps& ops = StrileOpsOf(in);
    const uint32_t count = ops.unitCount(in);
    const uint64_t largest = LargestStoredUnit(in);
    const tmsize_t unitSize = ops.unitSize(in);
    if (largest == 0 || unitSize <= 0 || static_cast<uint64_t>(unitSize) > largest * kMaxExpansion + kExpansionMargin)
        return 0;
    TiffBuffer buffer(unitSize);
    if (!buffer.Data())
        return 0;
    for (uint32_t i = 0; i < count; ++i) {
        tmsize_t size = ops.readEncoded(in, i, buffer.Data(), buffer.Size());
        if (size < 0 || ops.writeEncoded(out, i, buffer.Data(), size) < 0)
            return 0;
    }
    return 1;
}

// PixarLog deflates 16-bit code words that libtiff's decoder takes in the file's byte order (it
// swaps them when reading a file of the other order). Its encoder cannot be given those codes back:
// it refuses 11-bit log data, every other data format rounds through a log conversion, and for
// pixels of one sample its decoder does not undo its encoder's differences. So the words are
// swapped inside the zlib stream itself, and readers get exactly the codes they got from the
// source, whatever BitsPerSample says.
bool PixarLogWordsNeedSwap(TIFF* in, TIFF* out) {
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(in, TIFFTAG_COMPRESSION, &compression);
    return compression == COMPRESSION_PIXARLOG && TIFFIsBigEndian(in) != TIFFIsBigEndian(out);
}

// zlib counts in 32 bits; no PixarLog unit comes near this.
constexpr uint64_t kMaxPixarLogUnitBytes = INT32_MAX / 2;

// Bytes of code words that libtiff's decoder takes from unit `unit`: one word per sample of the
// unit's rows (a short last strip has fewer rows), whatever the bit depth. 0 when the layout is
// absurd or too large.
uint64_t PixarLogUnitBytes(TIFF* in, uint32_t unit) {
    uint32_t width = 0, length = 0, rows = 0;
    uint16_t samples = 1, planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(in, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(in, TIFFTAG_PLANARCONFIG, &planar);
    if (TIFFIsTiled(in)) {
        TIFFGetField(in, TIFFTAG_TILEWIDTH, &width);
        TIFFGetField(in, TIFFTAG_TILELENGTH, &rows);
    } else {
        TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(in, TIFFTAG_IMAGELENGTH, &length);
        TIFFGetFieldDefaulted(in, TIFFTAG_ROWSPERSTRIP, &rows);
        rows = std::min(rows, length);
        if (rows == 0)
            return 0;
        const uint64_t stripsPerPlane = (static_cast<uint64_t>(length) + rows - 1) / rows;
        const uint64_t firstRow = (unit % stripsPerPlane) * rows;
        rows = static_cast<uint32_t>(std::min<uint64_t>(rows, length - firstRow));
    }
    const uint64_t samplesPerRow = static_cast<uint64_t>(width) * (planar == PLANARCONFIG_CONTIG ? samples : 1);
    if (samplesPerRow == 0 || rows == 0 || samplesPerRow > kMaxPixarLogUnitBytes / 2 / rows)
        return 0;
    return samplesPerRow * rows * 2;
}

// Inflates exactly `size` bytes of words from the zlib stream. A stream holding more is cut there,
// as the decoder reads no further; a damaged or shorter one fails, as it fails in the decoder.
bool InflateWords(const uint8_t* packed, tmsize_t packedSize, uint8_t* words, uint64_t size) {
    if (packedSize <= 0 || static_cast<uint64_t>(packedSize) > UINT_MAX)
        return false;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef*>(packed);
    stream.avail_in = static_cast<uInt>(packedSize);
    stream.next_out = words;
    stream.avail_out = static_cast<uInt>(size);
    int state = Z_OK;
    while (state == Z_OK && stream.avail_out > 0)
        state = inflate(&stream, Z_NO_FLUSH);
    inflateEnd(&stream);
    return stream.avail_out == 0 && (state == Z_OK || state == Z_STREAM_END || state == Z_BUF_ERROR);
}

void SwapWordBytes(uint8_t* words, uint64_t size) {
    for (uint64_t i = 0; i + 1 < size; i += 2)
        std::swap(words[i], words[i + 1]);
}

// Reads unit i raw, swaps the byte order of its code words and writes it deflated again as raw
// unit i of the output. The buffers are kept between units and only grow.
bool SwapPixarLogUnit(TIFF* in, TIFF* out, uint32_t i, TiffBuffer& raw, TiffBuffer& words, TiffBuffer& packed) {
    const StrileOps& ops = StrileOpsOf(in);
    const uint64_t rawSize = TIFFGetStrileByteCount(in, i);
    const uint64_t wordBytes = PixarLogUnitBytes(in, i);
    // Deflate makes at most 1,032 bytes of one; more words than that are damage, refused before
    // their buffer is taken.
    if (rawSize == 0 || rawSize > kMaxPixarLogUnitBytes || wordBytes == 0 || wordBytes > rawSize * 1032 + 1024)
        return false;
    const uLong bound = compressBound(static_cast<uLong>(wordBytes));
    if (!raw.Reserve(static_cast<tmsize_t>(rawSize)) || !words.Reserve(static_cast<tmsize_t>(wordBytes)) ||
        !packed.Reserve(static_cast<tmsize_t>(bound)))
        return false;
    const tmsize_t got = ops.readRaw(in, i, raw.Data(), static_cast<tmsize_t>(rawSize));
    if (got < 0 || !InflateWords(raw.Bytes(), got, words.Bytes(), wordBytes))
        return false;
    SwapWordBytes(words.Bytes(), wordBytes);
    uLongf packedSize = bound;
    if (compress(packed.Bytes(), &packedSize, words.Bytes(), static_cast<uLong>(wordBytes)) != Z_OK)
        return false;
    const tmsize_t size = static_cast<tmsize_t>(packedSize);
    return ops.writeRaw(out, i, packed.Data(), size) == size;
}

int WriteSwappedPixarLogUnits(TIFF* in, TIFF* out) {
    const uint32_t count = StrileOpsOf(in).unitCount(in);
    if (LargestStoredUnit(in) == 0)
        return 0;
    TiffBuffer raw, words, packed;
    for (uint32_t i = 0; i < count; ++i) {
        if (!SwapPixarLogUnit(in, out, i, raw, words, packed))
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

int CopyPageKeepingSamples(TIFF* in, TIFF* out, TiffBuffer& copyBuffer) {
    if (PixarLogWordsNeedSwap(in, out)) {
        CopyPageTags(in, out);
        return WriteSwappedPixarLogUnits(in, out);
    }
    if (!PageSamplesNeedSwap(in, out))
        return CopyPageRaw(in, out, copyBuffer);
    CopyPageTags(in, out);
    return WriteDecodedUnits(in, out);
}
