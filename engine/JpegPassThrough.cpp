#include "engine/JpegPassThrough.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/JpegStreamCheck.h"
#include "engine/JpegStreamExtract.h"
#include "engine/OjpegHeaderWriter.h"
#include "engine/OwnedBuffers.h"
#include "engine/PageParameters.h"
#include "engine/TiffOpenW.h"

namespace {

enum class Route {
    None,     // nothing to pass through
    RawStrip, // strip 0 as stored
    OldJpeg,  // old-style JPEG (6) page made into a JPEG stream
    Jpeg,     // the strips of a JPEG (7) page joined into one stream
};

const char* NameOf(TIFF* input) {
    return TIFFFileName(input);
}

Route RouteOf(const T2P* t2p) {
    if (t2p->transfer_mode != MODE_RAW_COPY)
        return Route::None;
    if (t2p->out_compression == OUTPUT_GROUP4 || t2p->out_compression == OUTPUT_DEFLATE)
        return Route::RawStrip;
    if (t2p->out_compression == OUTPUT_JPEG && t2p->compression == COMPRESSION_OJPEG)
        return Route::OldJpeg;
    // With components stored separately every strip is a one-component stream of one
    // plane; joined, they would make a grey image of the first plane.
    if (t2p->out_compression == OUTPUT_JPEG && t2p->compression == COMPRESSION_JPEG &&
        !(t2p->planar_config == PLANARCONFIG_SEPARATE && t2p->samples_per_pixel > 1))
        return Route::Jpeg;
    return Route::None;
}

// Every way in which a page's data fails to make a stream is reported alike.
bool FailJpegData(T2P* t2p, TIFF* input) {
    FailPage(t2p, "Can't process JPEG data in input file %s", NameOf(input));
    return false;
}

const T2P_TILE_TABLE* TilesOf(const T2P* t2p) {
    return t2p->tiff_tiles && t2p->current_page < t2p->page_count ? &t2p->tiff_tiles[t2p->current_page] : nullptr;
}

bool IsTiledPage(const T2P* t2p) {
    const T2P_TILE_TABLE* tiles = TilesOf(t2p);
    return tiles && tiles->tile_count;
}

// An old-style JPEG page of one tile is one JPEG image, and gets its stream as a page in one strip.
bool IsOneTileOldJpegPage(const T2P* t2p) {
    const T2P_TILE_TABLE* tiles = TilesOf(t2p);
    return tiles && tiles->tile_count == 1 && t2p->compression == COMPRESSION_OJPEG;
}

uint32_t UnitsToCover(uint32_t pixels, uint32_t unit) {
    return static_cast<uint32_t>((static_cast<uint64_t>(pixels) + unit - 1) / unit);
}

// A tile is coded whole, beyond the page's edges. A frame of the page's size takes it as it is
// only when the tile holds no more rows and columns of coding units than the page needs.
bool TileFitsPageFrame(const T2P* t2p, TIFF* input) {
    const T2P_TILE_TABLE* tiles = TilesOf(t2p);
    uint16_t horizontal = 1, vertical = 1, process = JPEGPROC_BASELINE;
    if (t2p->samples_per_pixel > 1)
        GetSubsamplingFactors(input, &horizontal, &vertical);
    TIFFGetField(input, TIFFTAG_JPEGPROC, &process);
    const uint32_t block = process == JPEGPROC_LOSSLESS ? 1 : 8;
    const uint32_t unitWidth = block * horizontal, unitHeight = block * vertical;
    return tiles && unitWidth && unitHeight &&
           UnitsToCover(tiles->tile_width, unitWidth) == UnitsToCover(t2p->image_width, unitWidth) &&
           UnitsToCover(tiles->tile_length, unitHeight) == UnitsToCover(t2p->image_length, unitHeight);
}

bool FailAllocation(T2P* t2p, TIFF* input, uint64_t size) {
    FailPage(t2p, "Can't allocate %u bytes of memory for t2p_readwrite_pdf_image, %s",
             static_cast<unsigned>(size > UINT_MAX ? UINT_MAX : size), NameOf(input));
    return false;
}

// data_size is a signed 32-bit field; a size outside it cannot be had.
bool SetDataSize(T2P* t2p, TIFF* input, uint64_t size) {
    if (size == 0 || size > INT_MAX)
        return FailAllocation(t2p, input, size);
    t2p->data_size = static_cast<int32_t>(size);
    return true;
}

bool GetStripByteCounts(T2P* t2p, TIFF* input, const uint64_t** counts) {
    if (!TIFFGetField(input, TIFFTAG_STRIPBYTECOUNTS, counts) || !*counts) {
        FailPage(t2p, "Input file %s missing field: TIFFTAG_STRIPBYTECOUNTS", NameOf(input));
        return false;
    }
    return true;
}

// The length of a complete stream at the interchange offset of a page that lacks the length
// field: up to and including its end-of-image marker. 0 when no complete stream starts there.
uint64_t InterchangeStreamLength(TIFF* input, uint64_t offset, uint64_t fileSize) {
    if (offset >= fileSize || fileSize - offset > INT_MAX)
        return 0;
    TiffBuffer bytes(static_cast<tmsize_t>(fileSize - offset));
    if (!bytes.Data() || ReadInputFileBytes(input, offset, bytes.Bytes(), static_cast<tmsize_t>(fileSize - offset)) !=
                             static_cast<tmsize_t>(fileSize - offset))
        return 0;
    const JpegStreamStructure stream = WalkJpegStream(bytes.Bytes(), static_cast<UINT>(fileSize - offset), true);
    return stream.sound ? stream.end : 0;
}

bool SizeOldJpegPage(T2P* t2p, TIFF* input) {
    const uint64_t* counts = nullptr;
    if (!GetStripByteCounts(t2p, input, &counts))
        return false;
    const uint32_t strips = TIFFNumberOfStrips(input);
    uint64_t total = 0;
    for (uint32_t i = 0; i < strips; ++i)
        total += counts[i];
    // Strips larger than the file cannot be read; refusing them here keeps a damaged
    // byte count from asking for gigabytes.
    const uint64_t fileSize = InputFileSize(input);
    if (total > fileSize)
        return SetDataSize(t2p, input, 0);

    uint64_t interchangeOffset = 0;
    if (!TIFFGetField(input, TIFFTAG_JPEGIFOFFSET, &interchangeOffset) || interchangeOffset == 0)
        return SetDataSize(t2p, input, total + 2ull * strips + OJPEG_HEADER_SIZE);

    // A length of 0 holds nothing, and would pass for an interchange stream that covers
    // the strips.
    uint64_t interchangeLength = 0;
    if (!TIFFGetField(input, TIFFTAG_JPEGIFBYTECOUNT, &interchangeLength)) {
        // Without its length, a stream that ends with its end-of-image marker is taken whole.
        interchangeLength = InterchangeStreamLength(input, interchangeOffset, fileSize);
        if (interchangeLength != 0 && interchangeOffset <= UINT32_MAX) {
            t2p->data_offset = static_cast<uint32_t>(interchangeOffset);
            return SetDataSize(t2p, input, interchangeLength);
        }
    }
    if (interchangeLength == 0) {
        FailPage(t2p, "Input file %s missing field: TIFFTAG_JPEGIFBYTECOUNT", NameOf(input));
        return false;
    }
    if (interchangeOffset > UINT32_MAX || interchangeLength > fileSize ||
        interchangeOffset > fileSize - interchangeLength)
        return SetDataSize(t2p, input, 0);
    t2p->data_offset = static_cast<uint32_t>(interchangeOffset);
    if (interchangeLength >= total)
        return SetDataSize(t2p, input, interchangeLength);
    // The interchange stream holds only the header; the strips follow it.
    TIFFWarning(T2P_MODULE, "Input file %s has short JPEG interchange file byte count", NameOf(input));
    t2p->ojpeg_stream_length = static_cast<uint32_t>(interchangeLength);
    return SetDataSize(t2p, input, interchangeLength + total + 2ull * strips + 6);
}

// The stream never needs more than the tables, the strips, a restart-interval segment, a restart
// marker per strip and the closing marker; the page's decoded size, which its tags may put at
// gigabytes, plays no part.
bool SizeJpegPage(T2P* t2p, TIFF* input) {
    const uint64_t* counts = nullptr;
    if (!GetStripByteCounts(t2p, input, &counts))
        return false;
    uint32_t tableBytes = 0;
    const void* tables = nullptr;
    if (!TIFFGetField(input, TIFFTAG_JPEGTABLES, &tableBytes, &tables))
        tableBytes = 0;
    const uint32_t strips = TIFFNumberOfStrips(input);
    uint64_t total = 0;
    for (uint32_t i = 0; i < strips; ++i)
        total += counts[i];
    if (total > InputFileSize(input))
        return SetDataSize(t2p, input, 0);
    return SetDataSize(t2p, input, tableBytes + total + 2ull * strips + 8);
}

// Reads a strip as stored. libtiff 4 refuses raw reads of old-style JPEG strips, so
// those are read from the file at the strip's offset. -1 when the read fails.
tmsize_t ReadStoredStrip(TIFF* input, uint32_t strip, uint8_t* buffer, tmsize_t size) {
    if (strip >= TIFFNumberOfStrips(input))
        return -1;
    uint16_t compression = 0;
    TIFFGetField(input, TIFFTAG_COMPRESSION, &compression);
    if (compression != COMPRESSION_OJPEG)
        return TIFFReadRawStrip(input, strip, buffer, size);
    const uint64_t count = TIFFGetStrileByteCount(input, strip);
    if (count == 0 || count > static_cast<uint64_t>(size))
        return -1;
    const tmsize_t wanted = static_cast<tmsize_t>(count);
    return ReadInputFileBytes(input, TIFFGetStrileOffset(input, strip), buffer, wanted) == wanted ? wanted : -1;
}

bool CopyRawStrip(T2P* t2p, TIFF* input, uint8_t* buffer, uint32_t* count) {
    if (ReadStoredStrip(input, 0, buffer, t2p->data_size) < 0) {
        FailPage(t2p, "Can't read strip 0 of input file %s", NameOf(input));
        return false;
    }
    if (t2p->fill_order == FILLORDER_LSB2MSB)
        TIFFReverseBits(buffer, t2p->data_size);
    *count = static_cast<uint32_t>(t2p->data_size);
    return true;
}

// Every strip behind a restart marker but the first, each read whole into the stream.
bool AppendOldJpegStrips(TIFF* input, JpegByteWriter& out) {
    const uint32_t strips = TIFFNumberOfStrips(input);
    for (uint32_t i = 0; i < strips; ++i) {
        if (i > 0)
            out.PutMarker(static_cast<uint8_t>(0xD0 + (i - 1) % 8));
        const uint64_t count = TIFFGetStrileByteCount(input, i);
        uint8_t* place = count <= UINT32_MAX ? out.Reserve(static_cast<uint32_t>(count)) : nullptr;
        if (!place || ReadStoredStrip(input, i, place, static_cast<tmsize_t>(count)) < 0)
            return false;
    }
    return !out.Overflowed();
}

// Where the scan header of a JPEG header starts, or its length when it has none.
uint32_t ScanHeaderStart(const uint8_t* header, uint32_t length) {
    uint64_t k = 2;
    while (k + 4 <= length && header[k] == 0xFF) {
        if (header[k + 1] == 0xDA)
            return static_cast<uint32_t>(k);
        k += (header[k + 2] << 8 | header[k + 3]) + 2u;
    }
    return length;
}

// A short interchange stream ends with its scan header; the restart interval has to
// stand before that header, since no marker segment may follow it inside the scan.
bool InsertRestartInterval(T2P* t2p, TIFF* input, uint8_t* buffer, JpegByteWriter& out) {
    uint16_t horizontal = 1, vertical = 1;
    GetSubsamplingFactors(input, &horizontal, &vertical);
    if (horizontal == 0 || vertical == 0)
        return false;
    const uint16_t interval = OjpegPageRestartInterval(t2p, input, horizontal, vertical);
    const uint32_t headerLength = out.Used();
    const uint32_t scan = ScanHeaderStart(buffer, headerLength);
    if (!out.Reserve(6))
        return false;
    memmove(buffer + scan + 6, buffer + scan, headerLength - scan);
    JpegByteWriter segment(buffer, scan + 6, scan);
    segment.PutRestartInterval(interval);
    return true;
}

bool AssembleOldJpeg(T2P* t2p, TIFF* input, uint8_t* buffer, uint32_t* count) {
    const uint32_t capacity = static_cast<uint32_t>(t2p->data_size);
    if (t2p->data_offset != 0 && t2p->ojpeg_stream_length == 0) {
        // The interchange stream holds the whole image.
        if (ReadInputFileBytes(input, t2p->data_offset, buffer, t2p->data_size) < 0)
            return FailJpegData(t2p, input);
        *count = capacity;
        return true;
    }

    JpegByteWriter out(buffer, capacity);
    if (t2p->data_offset != 0) {
        // A short interchange stream holds the header; the strips are its restart intervals.
        const tmsize_t got = ReadInputFileBytes(input, t2p->data_offset, buffer, t2p->ojpeg_stream_length);
        out = JpegByteWriter(buffer, capacity, got > 0 ? static_cast<uint32_t>(got) : 0);
        t2p->ojpeg_stream_length = 0;
        if (!InsertRestartInterval(t2p, input, buffer, out))
            return FailJpegData(t2p, input);
    } else {
        // The header made from the page's tables. It is made again here so that a header
        // left behind by an earlier page can never stand in for this page's.
        if (!t2p_process_ojpeg_tables(t2p, input) || !t2p->ojpeg_header) {
            FailPage(t2p, "No support for OJPEG image %s with bad tables", NameOf(input));
            return false;
        }
        if (IsTiledPage(t2p) && !TileFitsPageFrame(t2p, input))
            return FailJpegData(t2p, input);
        out.PutBytes(t2p->ojpeg_header, t2p->ojpeg_header_length);
    }
    if (!AppendOldJpegStrips(input, out))
        return FailJpegData(t2p, input);
    const uint32_t used = out.Used();
    if (used < 2 || buffer[used - 2] != 0xFF || buffer[used - 1] != 0xD9)
        out.PutMarker(0xD9);
    if (out.Overflowed())
        return FailJpegData(t2p, input);
    *count = out.Used();
    return true;
}

bool AssembleJpeg(T2P* t2p, TIFF* input, uint8_t* buffer, uint32_t* count) {
    const uint32_t capacity = static_cast<uint32_t>(t2p->data_size);
    uint32_t offset = 0;
    uint32_t tableBytes = 0;
    const void* tables = nullptr;
    if (TIFFGetField(input, TIFFTAG_JPEGTABLES, &tableBytes, &tables) && tableBytes > 4 && tables) {
        // Tables that are no abbreviated stream (FF D8 ... FF D9) would start no JPEG stream.
        const uint8_t* bytes = static_cast<const uint8_t*>(tables);
        if (tableBytes > capacity || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[tableBytes - 2] != 0xFF ||
            bytes[tableBytes - 1] != 0xD9)
            return FailJpegData(t2p, input);
        // The tables' FF D8 starts the stream; their closing FF D9 is overwritten.
        memcpy(buffer, tables, tableBytes);
        offset = tableBytes - 2;
    } else {
        buffer[0] = 0xFF;
        buffer[1] = 0xD8;
        offset = 2;
    }

    const uint64_t* counts = nullptr;
    if (!GetStripByteCounts(t2p, input, &counts))
        return false;
    const uint32_t strips = TIFFNumberOfStrips(input);
    uint64_t largest = 0;
    for (uint32_t i = 0; i < strips; ++i)
        largest = counts[i] > largest ? counts[i] : largest;
    // One strip buffer for the page, as large as its largest strip.
    const bool readable = largest > 0 && largest <= INT_MAX && largest <= InputFileSize(input);
    TiffBuffer strip(readable ? static_cast<tmsize_t>(largest) : 0);
    strip.Zero();
    if (!readable || !strip.Data())
        return FailAllocation(t2p, input, largest);
    for (uint32_t i = 0; i < strips; ++i) {
        const tmsize_t length = TIFFReadRawStrip(input, i, strip.Bytes(), static_cast<tmsize_t>(largest));
        if (length < 0 || !AppendJpegStrip(strip.Bytes(), static_cast<uint32_t>(length), buffer, capacity, &offset, i,
                                           t2p->image_length)) {
            return FailJpegData(t2p, input);
        }
    }
    JpegByteWriter out(buffer, capacity, offset);
    out.PutMarker(0xD9);
    if (out.Overflowed())
        return FailJpegData(t2p, input);
    *count = out.Used();
    return true;
}

// Copies strip 0's frame segment with the page's height, then the restart interval
// of one strip when it fits in 16 bits.
bool PutFrameOfFirstStrip(JpegByteWriter& out, const uint8_t* segment, uint32_t size, uint32_t pageHeight) {
    if (size < 10)
        return false;
    uint32_t hMax = 1, vMax = 1;
    const uint32_t components = segment[9];
    for (uint32_t c = 0; c < components && 10 + 3 * c + 1 < size; ++c) {
        const uint8_t factors = segment[10 + 3 * c + 1];
        hMax = (factors >> 4) > hMax ? (factors >> 4) : hMax;
        vMax = (factors & 0x0F) > vMax ? (factors & 0x0F) : vMax;
    }
    const uint64_t height = segment[5] << 8 | segment[6];
    const uint64_t width = segment[7] << 8 | segment[8];
    const uint64_t mcus = ((height + 8 * vMax - 1) / (8 * vMax)) * ((width + 8 * hMax - 1) / (8 * hMax));

    // The height is the 16-bit field at bytes 5 and 6 of the segment.
    out.PutBytes(segment, 5);
    out.Put16(pageHeight);
    out.PutBytes(segment + 7, size - 7);
    if (mcus <= 0xFFFF)
        out.PutRestartInterval(static_cast<uint16_t>(mcus));
    return !out.Overflowed();
}

// Whether the stream's header, up to its scan, holds this very table segment.
bool HeaderHoldsSegment(const uint8_t* stream, uint32_t length, const uint8_t* segment, uint32_t size) {
    const uint32_t headerEnd = ScanHeaderStart(stream, length);
    const uint8_t* end = stream + headerEnd;
    return std::search(stream, end, segment, segment + size) != end;
}

// Restart markers inside a strip's data would break the numbering of the restart
// markers that stand between the strips.
bool HoldsRestartMarkers(const uint8_t* data, uint64_t size) {
    for (uint64_t i = 0; i + 1 < size; ++i)
        if (data[i] == 0xFF && data[i + 1] >= 0xD0 && data[i + 1] <= 0xD7)
            return true;
    return false;
}

int WriteToOutput(TIFF* output, uint8_t* bytes, uint32_t count) {
    TIFFReadWriteProc write = TIFFGetWriteProc(output);
    if (write)
        write(TIFFClientdata(output), bytes, count);
    return static_cast<int>(count);
}

} // namespace

int AppendJpegStrip(const uint8_t* strip, uint32_t length, uint8_t* buffer, uint32_t capacity, uint32_t* offset,
                    uint32_t index, uint32_t pageHeight) {
    if (!strip || !buffer || !offset || *offset > capacity)
        return 0;
    JpegByteWriter out(buffer, capacity, *offset);
    bool frameCopied = false;
    // k points at a marker code; the byte before it is taken to be FF.
    uint64_t k = 1;
    while (k < length) {
        const uint8_t code = strip[k];
        if (code == 0xD8) {
            k += 2;
            continue;
        }
        if (length - k < 3)
            return 0;
        const uint64_t start = k - 1;
        const uint64_t size = (strip[k + 1] << 8 | strip[k + 2]) + 2u;
        if (size > length - start)
            return 0;
        const uint8_t* segment = strip + start;
        switch (code) {
        case 0xC0:
        case 0xC1:
        case 0xC3:
        case 0xC9:
        case 0xCA:
            if (index == 0 && !PutFrameOfFirstStrip(out, segment, static_cast<uint32_t>(size), pageHeight))
                return 0;
            frameCopied = true;
            break;
        case 0xC4:
        case 0xDB:
            // Tables may not stand between the restart intervals of one scan: a later
            // strip's tables must be those already in force, and are then left out.
            if (index == 0)
                out.PutBytes(segment, static_cast<uint32_t>(size));
            else if (!HeaderHoldsSegment(buffer, *offset, segment, static_cast<uint32_t>(size)))
                return 0;
            break;
        case 0xDA: {
            // A stream without a frame (strip 0 of another frame type, or none) is no JPEG
            // image: its header would be refused by every reader, the JPEG page writer's too.
            if (index == 0 && !frameCopied)
                return 0;
            if (index == 0)
                out.PutBytes(segment, static_cast<uint32_t>(size));
            else
                out.PutMarker(static_cast<uint8_t>(0xD0 + (index - 1) % 8));
            // The entropy-coded data, without the strip's closing end-of-image marker.
            const uint64_t dataStart = start + size;
            const uint64_t dataEnd = length >= 2 ? length - 2u : 0;
            if (dataEnd > dataStart && HoldsRestartMarkers(strip + dataStart, dataEnd - dataStart))
                return 0;
            if (dataEnd > dataStart)
                out.PutBytes(strip + dataStart, static_cast<uint32_t>(dataEnd - dataStart));
            if (out.Overflowed())
                return 0;
            *offset = out.Used();
            return 1;
        }
        default:
            break;
        }
        if (out.Overflowed())
            return 0;
        k = start + size + 1;
    }
    return 0;
}

int ComputePageDataSize(T2P* t2p, TIFF* input) {
    t2p->data_size = 0;
    t2p->data_offset = 0;
    t2p->ojpeg_stream_length = 0;
    switch (RouteOf(t2p)) {
    case Route::RawStrip: {
        const uint64_t count = TIFFGetStrileByteCount(input, 0);
        return SetDataSize(t2p, input, count <= InputFileSize(input) ? count : 0);
    }
    case Route::OldJpeg:
        return SizeOldJpegPage(t2p, input);
    case Route::Jpeg:
        return SizeJpegPage(t2p, input);
    default:
        return 0;
    }
}

int t2p_readwrite_pdf_image(T2P* t2p, TIFF* input, TIFF* output) {
    const Route route = RouteOf(t2p);
    if (route == Route::None || t2p->data_size <= 0)
        return 0;
    TiffBuffer buffer(t2p->data_size);
    buffer.Zero();
    if (!buffer.Data()) {
        FailAllocation(t2p, input, static_cast<uint64_t>(t2p->data_size));
        return 0;
    }
    uint32_t count = 0;
    bool assembled = false;
    if (route == Route::RawStrip)
        assembled = CopyRawStrip(t2p, input, buffer.Bytes(), &count);
    else if (route == Route::OldJpeg)
        assembled = AssembleOldJpeg(t2p, input, buffer.Bytes(), &count);
    else
        assembled = AssembleJpeg(t2p, input, buffer.Bytes(), &count);
    return assembled ? WriteToOutput(output, buffer.Bytes(), count) : 0;
}

int WriteJpegPassthrough(T2P* t2p, TIFF* input, TIFF* output) {
    int count = 0;
    // A page of several tiles would come out as one small JPEG image per tile, one after
    // another, which no reader takes for the page; it gets no stream and is copied raw.
    if (!IsTiledPage(t2p) || IsOneTileOldJpegPage(t2p)) {
        if (ComputePageDataSize(t2p, input))
            count = t2p_readwrite_pdf_image(t2p, input, output);
        AdvanceOutputDirectory(t2p, output);
    }
    TIFFReadWriteProc read, write;
    TIFFSeekProc seek;
    if (GetOutputProcedures(output, &read, &write, &seek)) {
        // Nothing libtiff writes from now on, the closing directory included, reaches the stream.
        t2p->saved_write_proc = write;
        SetOutputProcedures(output, read, NullIoProc, seek);
    }
    return count;
}

int RunJpegPassthrough(TIFF* input, TIFF* output, T2P* t2p) {
    if (!input || !output || !t2p)
        return 0;
    TIFFSeekProc seek = TIFFGetSeekProc(output);
    if (seek)
        seek(TIFFClientdata(output), 0, SEEK_SET);
    return WriteJpegPassthrough(t2p, input, output);
}
