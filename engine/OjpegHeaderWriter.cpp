/*
 * Puts together a JPEG header, from SOI to the scan header, out of the table tags of an old-style
 * JPEG page. t2p_process_ojpeg_tables first gathers the tags into an OjpegTables, then has the
 * segments written through a JpegByteWriter into a buffer of OJPEG_HEADER_SIZE bytes. The writer
 * remembers an overflow, so single writes go unchecked and WriteOjpegHeader asks once at the end.
 * The page's directory must be current, and its size, depth, samples per pixel and tile entry must
 * already be in the T2P.
 */
#include "engine/OjpegHeaderWriter.h"

#include <cstring>
#include <vector>

#include "engine/PageParameters.h"
#include "engine/TiffOpenW.h"

namespace {

// The contents of an old-style JPEG table tag in the form the header is made from:
// quantisation tables of 64 bytes, or Huffman tables of 16 code counts followed by
// their code values, one after another. libtiff 4 reports only the tables' file
// offsets, so each table is read from there; a table that cannot be read whole ends
// the contents.
bool ReadOjpegTableContents(TIFF* input, uint32_t tag, bool huffman, std::vector<uint8_t>* contents) {
    uint32_t count = 0;
    const void* offsets = nullptr;
    if (!TIFFGetField(input, tag, &count, &offsets))
        return false;
    // The array belongs to libtiff, so it is read here and not freed.
    const uint64_t* tableOffsets = static_cast<const uint64_t*>(offsets);
    for (uint32_t i = 0; tableOffsets && i < count; ++i) {
        uint8_t head[64];
        const tmsize_t headSize = huffman ? 16 : 64;
        // A short read ends the loop but keeps the tables gathered so far; callers notice from the
        // size of the contents.
        if (ReadInputFileBytes(input, tableOffsets[i], head, headSize) != headSize)
            break;
        contents->insert(contents->end(), head, head + headSize);
        if (!huffman)
            continue;
        // Each count is the number of codes of one length, so their sum is the number of value
        // bytes that follow. Counts of 0, 2, 1 and then zeros mean 3 values, read from 16 bytes
        // past the table's offset.
        uint32_t valueCount = 0;
        for (int k = 0; k < 16; ++k)
            valueCount += head[k];
        std::vector<uint8_t> values(valueCount);
        tmsize_t got = valueCount ? ReadInputFileBytes(input, tableOffsets[i] + 16, values.data(), valueCount) : 0;
        // A cut-off table goes in with its counts and whatever values arrived; a failed read adds
        // none. PutHuffmanTables refuses such a table when it comes to it, because the values run
        // out.
        contents->insert(contents->end(), values.begin(), values.begin() + (got > 0 ? got : 0));
        if (got != static_cast<tmsize_t>(valueCount))
            break;
    }
    // True says that the tag exists, not that its tables are complete. A tag with a count of 0
    // gives true and empty contents.
    return true;
}

struct OjpegTables {
    bool lossless = false;
    uint16_t predictor = 0;
    uint16_t pointTransform = 0;
    std::vector<uint8_t> quantisation;
    std::vector<uint8_t> dc, ac; // empty when absent
    // Kept apart from the vectors, since an empty vector can also come from a tag whose first
    // table could not be read. That case fails the header, while an absent tag gives empty tables.
    bool hasDc = false, hasAc = false;
    uint16_t horizontal = 1, vertical = 1;
};

// The table tags that the header is made from; false when no header can be made for the page.
bool ReadOjpegTables(T2P* t2p, TIFF* input, OjpegTables* tables) {
    uint16_t proc = 0;
    if (!TIFFGetField(input, TIFFTAG_JPEGPROC, &proc)) {
        FailPage(t2p, "Missing JPEGProc field in OJPEG image %s", TIFFFileName(input));
        return false;
    }
    // PutFrameHeader has two frame types to offer, SOF0 for baseline and SOF3 for lossless, so any
    // other process is refused.
    if (proc != JPEGPROC_BASELINE && proc != JPEGPROC_LOSSLESS) {
        FailPage(t2p, "Bad JPEGProc field in OJPEG image %s", TIFFFileName(input));
        return false;
    }
    tables->lossless = proc == JPEGPROC_LOSSLESS;
    if (!ReadOjpegTableContents(input, TIFFTAG_JPEGQTABLES, false, &tables->quantisation)) {
        FailPage(t2p, "Missing JPEGQTables field in OJPEG image %s", TIFFFileName(input));
        return false;
    }
    // Every component gets a 64-byte table of its own, so three components need 192 bytes.
    // WriteOjpegHeader indexes the vector by component and relies on this test to stay inside it.
    if (tables->quantisation.size() < 64u * t2p->samples_per_pixel) {
        FailPage(t2p, "Bad JPEGQTables field in OJPEG image %s", TIFFFileName(input));
        return false;
    }
    // A missing Huffman tag is logged but does not refuse the page.
    tables->hasDc = ReadOjpegTableContents(input, TIFFTAG_JPEGDCTABLES, true, &tables->dc);
    if (!tables->hasDc)
        TIFFError(T2P_MODULE, "Missing JPEGDCTables field in OJPEG image %s", TIFFFileName(input));
    // Lossless scans carry a predictor and a point transform and have no AC coefficients, so the
    // AC tag is read for baseline alone. The first value of each lossless tag serves all
    // components.
    if (tables->lossless) {
        uint64_t value = 0;
        if (!GetFirstCustomTagValue(input, TIFFTAG_JPEGLOSSLESSPREDICTORS, &value)) {
            FailPage(t2p, "Missing JPEGLosslessPredictors field in OJPEG image %s", TIFFFileName(input));
            return false;
        }
        tables->predictor = static_cast<uint16_t>(value);
        if (!GetFirstCustomTagValue(input, TIFFTAG_JPEGPOINTTRANSFORM, &value)) {
            FailPage(t2p, "Missing JPEGPointTransform field in OJPEG image %s", TIFFFileName(input));
            return false;
        }
        tables->pointTransform = static_cast<uint16_t>(value);
    } else {
        tables->hasAc = ReadOjpegTableContents(input, TIFFTAG_JPEGACTABLES, true, &tables->ac);
        if (!tables->hasAc)
            TIFFError(T2P_MODULE, "Missing JPEGACTables field in OJPEG image %s", TIFFFileName(input));
    }
    GetSubsamplingFactors(input, &tables->horizontal, &tables->vertical);
    if (tables->horizontal == 0 || tables->vertical == 0) {
        // The restart interval would divide by them.
        FailPage(t2p, "Bad YCbCrSubsampling field in OJPEG image %s", TIFFFileName(input));
        return false;
    }
    return true;
}

void PutFrameHeader(JpegByteWriter& out, const T2P* t2p, TIFF* input, const OjpegTables& tables) {
    const uint32_t components = t2p->samples_per_pixel;
    uint32_t height = t2p->image_length, width = t2p->image_width;
    // A page of one tile is one image of the page's size, as a page in one strip is.
    if (TIFFIsTiled(input) && TIFFNumberOfTiles(input) > 1) {
        height = t2p->tiff_tiles[t2p->current_page].tile_length;
        width = t2p->tiff_tiles[t2p->current_page].tile_width;
    }
    out.PutMarker(tables.lossless ? 0xC3 : 0xC0);
    // High byte of the segment length. The length includes its own two bytes but not the marker:
    // 17 for three components, and 20 for the four that ReadSampleLayout allows at most, so this
    // byte can stay 0.
    out.Put8(0);
    out.Put8(8 + 3 * components);
    out.Put8(t2p->bits_per_sample);
    out.Put16(height);
    out.Put16(width);
    out.Put8(components);
    for (uint32_t c = 0; c < components; ++c) {
        out.Put8(c);
        // Both factors share a byte, the horizontal one in the upper half: 2 and 2 give 0x22. The
        // other components are sampled 1 by 1.
        out.Put8(c == 0 ? tables.horizontal * 16 + tables.vertical % 16 : 0x11);
        out.Put8(c);
    }
}

// One Huffman segment per table; absent contents give empty tables. Contents that
// run out before the last table make the header unusable.
bool PutHuffmanTables(JpegByteWriter& out, const std::vector<uint8_t>& contents, bool present, uint32_t tableClass,
                      uint32_t tableCount) {
    size_t position = 0;
    for (uint32_t k = 0; k < tableCount; ++k) {
        static const uint8_t kNoCounts[16] = {};
        const uint8_t* counts = kNoCounts;
        uint32_t valueCount = 0;
        if (present) {
            // position never passes the end of the contents, so neither subtraction in this block
            // can wrap.
            if (contents.size() - position < 16)
                return false;
            counts = contents.data() + position;
            position += 16;
            for (int i = 0; i < 16; ++i)
                valueCount += counts[i];
            if (contents.size() - position < valueCount)
                return false;
        }
        out.PutMarker(0xC4);
        // 19 is 2 bytes of length, 1 of class and table number and 16 of counts. The class sits in
        // the upper half of its byte, so AC table 1 is written as 0x11.
        out.Put16(19 + valueCount);
        out.Put8(tableClass + k);
        out.PutBytes(counts, 16);
        if (valueCount)
            out.PutBytes(contents.data() + position, valueCount);
        position += valueCount;
    }
    return !out.Overflowed();
}

void PutScanHeader(JpegByteWriter& out, uint32_t components, uint32_t tableCount, const OjpegTables& tables) {
    out.PutMarker(0xDA);
    out.Put8(0);
    out.Put8(6 + 2 * components);
    out.Put8(components);
    for (uint32_t c = 0; c < components; ++c) {
        out.Put8(c);
        if (tables.lossless) {
            out.Put8(c * 16);
        } else {
            // Components past the last table share it: with two tables, components 0, 1 and 2 get
            // 0x00, 0x11 and 0x11. tableCount must be at least 1, or the unsigned subtraction
            // wraps.
            uint32_t table = c < tableCount - 1 ? c : tableCount - 1;
            out.Put8(table * 16 + table);
        }
    }
    if (tables.lossless) {
        out.Put8(tables.predictor);
        out.Put8(0);
        out.Put8(tables.pointTransform & 0x0F);
    } else {
        // Baseline sends all 64 coefficients, 0 to 63 (0x3F), in a single scan.
        out.Put8(0);
        out.Put8(0x3F);
        out.Put8(0);
    }
}

// The header from SOI to the scan header; false when the tables do not make a header that fits.
bool WriteOjpegHeader(JpegByteWriter& out, const T2P* t2p, TIFF* input, const OjpegTables& tables) {
    const uint32_t components = t2p->samples_per_pixel;
    // Baseline JPEG allows two Huffman tables per class, so three or four components share two.
    // Lossless pages get one per component, which the selectors in PutScanHeader count on.
    const uint32_t tableCount = !tables.lossless && components > 2 ? 2 : components;
    out.PutMarker(0xD8);
    PutFrameHeader(out, t2p, input, tables);
    for (uint32_t c = 0; c < components; ++c) {
        out.PutMarker(0xDB);
        // 0x43 is 67: 2 bytes of length, 1 of table number and 64 of values. Table c belongs to
        // component c, as the frame header says.
        out.Put16(0x43);
        out.Put8(c);
        out.PutBytes(tables.quantisation.data() + 64 * c, 64);
    }
    if (!PutHuffmanTables(out, tables.dc, tables.hasDc, 0x00, tableCount))
        return false;
    if (!tables.lossless && !PutHuffmanTables(out, tables.ac, tables.hasAc, 0x10, tableCount))
        return false;
    // Strips serve as restart intervals, so a decoder has to know how many MCUs each one holds. A
    // page in one strip has no restarts to announce.
    if (TIFFNumberOfStrips(input) > 1)
        out.PutRestartInterval(OjpegPageRestartInterval(t2p, input, tables.horizontal, tables.vertical));
    PutScanHeader(out, components, tableCount, tables);
    return !out.Overflowed();
}

} // namespace

// Keeps the low eight bits of value; Put16 depends on that for its second byte.
void JpegByteWriter::Put8(uint32_t value) {
    if (m_used >= m_capacity) {
        m_overflow = true;
        return;
    }
    m_buffer[m_used++] = static_cast<uint8_t>(value);
}

void JpegByteWriter::Put16(uint32_t value) {
    Put8(value >> 8);
    Put8(value);
}

void JpegByteWriter::PutBytes(const uint8_t* bytes, uint32_t count) {
    if (uint8_t* place = Reserve(count))
        memcpy(place, bytes, count);
}

// Grants all of count or nothing. Comparing with the space left avoids a sum that could wrap. A
// shorter write may still succeed after a refusal, so the bytes are usable only while Overflowed()
// is false.
uint8_t* JpegByteWriter::Reserve(uint32_t count) {
    if (count > m_capacity - m_used) {
        m_overflow = true;
        return nullptr;
    }
    uint8_t* place = m_buffer + m_used;
    m_used += count;
    return place;
}

void GetSubsamplingFactors(TIFF* input, uint16_t* horizontal, uint16_t* vertical) {
    if (!TIFFGetField(input, TIFFTAG_YCBCRSUBSAMPLING, horizontal, vertical)) {
        *horizontal = 1;
        *vertical = 1;
    }
}

// Both divisions round up because a partly covered MCU is still coded. Width 1000, 16 rows per
// strip and factors of 2 and 2 give MCUs of 16 by 16, 63 across and 1 down, hence 63. The 64-bit
// sums keep a RowsPerStrip near the 32-bit limit from wrapping.
uint16_t OjpegRestartInterval(uint32_t width, uint32_t rowsPerStrip, uint16_t horizontal, uint16_t vertical) {
    const uint64_t mcuWidth = 8ull * horizontal, mcuHeight = 8ull * vertical;
    const uint64_t across = (width + mcuWidth - 1) / mcuWidth;
    const uint64_t down = (rowsPerStrip + mcuHeight - 1) / mcuHeight;
    return static_cast<uint16_t>(across * down);
}

uint16_t OjpegPageRestartInterval(const T2P* t2p, TIFF* input, uint16_t horizontal, uint16_t vertical) {
    uint32_t rowsPerStrip = 0;
    // Zero rows lead to an interval of 0, which in JPEG means no restarts.
    if (!TIFFGetField(input, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip))
        rowsPerStrip = 0;
    return OjpegRestartInterval(t2p->image_width, rowsPerStrip, horizontal, vertical);
}

bool GetFirstCustomTagValue(TIFF* input, uint32_t tag, uint64_t* value) {
    const TIFFField* field = TIFFFindField(input, tag, TIFF_ANY);
    if (!field || !TIFFFieldPassCount(field))
        return false;
    uint32_t count32 = 0;
    uint16_t count16 = 0;
    const void* data = nullptr;
    uint32_t count;
    // libtiff stores the count through a 32-bit pointer for TIFF_VARIABLE2 fields and a 16-bit one
    // for other counted fields, so the variable passed must have the matching width.
    if (TIFFFieldReadCount(field) == TIFF_VARIABLE2) {
        if (!TIFFGetField(input, tag, &count32, &data))
            return false;
        count = count32;
    } else {
        if (!TIFFGetField(input, tag, &count16, &data))
            return false;
        count = count16;
    }
    if (count == 0 || !data)
        return false;
    // The elements are as wide as the field's type, and reading them at another width would give a
    // wrong number. Signed, rational, floating-point and text types are refused.
    switch (TIFFFieldDataType(field)) {
    case TIFF_BYTE:
    case TIFF_UNDEFINED:
        *value = *static_cast<const uint8_t*>(data);
        return true;
    case TIFF_SHORT:
        *value = *static_cast<const uint16_t*>(data);
        return true;
    case TIFF_LONG:
    case TIFF_IFD:
        *value = *static_cast<const uint32_t*>(data);
        return true;
    case TIFF_LONG8:
    case TIFF_IFD8:
        *value = *static_cast<const uint64_t*>(data);
        return true;
    default:
        return false;
    }
}

int t2p_process_ojpeg_tables(T2P* t2p, TIFF* input) {
    OjpegTables tables;
    if (!ReadOjpegTables(t2p, input, &tables))
        return 0;

    if (t2p->ojpeg_header) {
        _TIFFfree(t2p->ojpeg_header);
        t2p->ojpeg_header = nullptr;
    }
    // A failure from here on leaves a null header and a length of 0, since the length is set only
    // after the whole header was written.
    t2p->ojpeg_header_length = 0;
    t2p->ojpeg_header = static_cast<unsigned char*>(_TIFFmalloc(OJPEG_HEADER_SIZE));
    if (!t2p->ojpeg_header) {
        TIFFError(T2P_MODULE, "Can't allocate %u bytes of memory for t2p_process_ojpeg_tables, %s",
                  static_cast<unsigned>(OJPEG_HEADER_SIZE), TIFFFileName(input));
        return 0;
    }
    _TIFFmemset(t2p->ojpeg_header, 0, OJPEG_HEADER_SIZE);

    JpegByteWriter out(t2p->ojpeg_header, OJPEG_HEADER_SIZE);
    if (!WriteOjpegHeader(out, t2p, input, tables)) {
        // Huffman tables too long for the header, or fewer tables than components need.
        _TIFFfree(t2p->ojpeg_header);
        t2p->ojpeg_header = nullptr;
        FailPage(t2p, "Bad JPEG tables in OJPEG image %s", TIFFFileName(input));
        return 0;
    }
    t2p->ojpeg_header_length = out.Used();
    return 1;
}
