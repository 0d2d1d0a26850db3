// GIF87a/GIF89a, one frame per decode. Each frame is shown as a viewer shows it: drawn over what the
// previous frames left on the logical screen (after their disposal), transparent pixels letting the
// screen through. The result is a palette image in the frame's own colour table, extended by the
// colours of earlier frames that the table lacks; screen pixels that nothing painted become the
// frame's transparent index, or white without one. A screen whose colours do not fit in 256 entries
// that way comes as a palette of its own colours, or in true colour when it shows more than 256.
//
// LZW: a code beyond the next free table slot is damage: decoding of that image stops at once, what
// was drawn stays, and the image-warning register is told. So is a minimum code size that 12-bit
// codes cannot carry (0, or above 11), image data that ends before its frame is full, and blocks
// that end (or turn unreadable) before the trailer.
#include "imaging/Decoders.h"
#include "imaging/GifAnimation.h"

#include "services/ImageWarning.h"

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>
#include <unordered_map>

namespace {

const BYTE EXTENSION_INTRODUCER = 0x21;
const BYTE IMAGE_SEPARATOR = 0x2C;
const BYTE TRAILER = 0x3B;
const BYTE GRAPHIC_CONTROL_LABEL = 0xF9;
const int DISPOSE_BACKGROUND = 2;
const int DISPOSE_PREVIOUS = 3;
const uint32_t PAINTED = 0xFF000000u;
const uint32_t UNPAINTED_SHOWN = PAINTED | 0xFFFFFFu; // screen that nothing painted shows as white
const int MAX_LZW_BITS = 12;
const int LZW_TABLE_SIZE = 1 << MAX_LZW_BITS;
const int MAX_MIN_CODE_SIZE = MAX_LZW_BITS - 1;
// Pixel values an image's codes can carry: those of the largest minimum code size.
const int PIXEL_VALUES = 1 << MAX_MIN_CODE_SIZE;

size_t SkipSubBlocks(const BYTE* data, size_t size, size_t pos) {
    while (pos < size) {
        BYTE n = data[pos];
        pos += 1 + static_cast<size_t>(n);
        if (n == 0)
            break;
    }
    return pos;
}

DWORD U16At(const BYTE* data, size_t pos) {
    return data[pos] | (static_cast<DWORD>(data[pos + 1]) << 8);
}

// Reads the block layout. False when the data holds no GIF header or no frame.
bool ParseGif(const BYTE* data, size_t size, GifAnimation& anim) {
    anim.frames.clear();
    anim.cutShort = true;
    if (size < 13 || data[0] != 'G' || data[1] != 'I' || data[2] != 'F')
        return false;
    anim.canvasWidth = U16At(data, 6);
    anim.canvasHeight = U16At(data, 8);
    BYTE screenFlags = data[10];
    size_t globalOffset = 13;
    DWORD globalEntries = (screenFlags & 0x80) ? (2u << (screenFlags & 7)) : 0;
    size_t pos = globalOffset + 3 * static_cast<size_t>(globalEntries);

    int disposal = 0;
    long transIndex = -1;
    while (pos < size) {
        BYTE block = data[pos];
        if (block == TRAILER) {
            anim.cutShort = false;
            break;
        }
        if (block == EXTENSION_INTRODUCER) {
            if (pos + 1 >= size)
                break;
            BYTE label = data[pos + 1];
            pos += 2;
            if (label == GRAPHIC_CONTROL_LABEL && pos + 4 < size && data[pos] >= 4) {
                disposal = (data[pos + 1] >> 2) & 7;
                transIndex = (data[pos + 1] & 1) ? data[pos + 4] : -1;
            }
            pos = SkipSubBlocks(data, size, pos);
        } else if (block == IMAGE_SEPARATOR) {
            if (pos + 10 > size)
                break;
            GifFrameInfo frame;
            frame.left = U16At(data, pos + 1);
            frame.top = U16At(data, pos + 3);
            frame.width = U16At(data, pos + 5);
            frame.height = U16At(data, pos + 7);
            BYTE flags = data[pos + 9];
            frame.interlaced = (flags & 0x40) != 0;
            pos += 10;
            if (flags & 0x80) {
                frame.paletteOffset = pos;
                frame.paletteEntries = 2u << (flags & 7);
                pos += 3 * static_cast<size_t>(frame.paletteEntries);
            } else {
                frame.paletteOffset = globalOffset;
                frame.paletteEntries = globalEntries;
            }
            if (pos >= size)
                break;
            frame.dataOffset = pos;
            frame.disposal = disposal;
            frame.transIndex = transIndex;
            anim.frames.push_back(frame);
            disposal = 0;
            transIndex = -1;
            pos = SkipSubBlocks(data, size, pos + 1);
        } else if (block == 0) {
            ++pos; // stray padding between blocks
        } else {
            break;
        }
    }
    if (anim.frames.empty())
        return false;
    // Frames are clipped to the screen, as viewers show them. A screen of size 0 (some writers
    // leave it so) takes the first frame's extent instead. Growing the screen to fit any frame would
    // let one damaged descriptor ask for gigabytes.
    const GifFrameInfo& first = anim.frames.front();
    if (anim.canvasWidth == 0)
        anim.canvasWidth = first.left + first.width;
    if (anim.canvasHeight == 0)
        anim.canvasHeight = first.top + first.height;
    return anim.canvasWidth > 0 && anim.canvasHeight > 0;
}

// Bits of the image data, least significant first, across its length-prefixed sub-blocks.
class SubBlockBits {
public:
    SubBlockBits(const BYTE* data, size_t size, size_t pos) : m_data(data), m_size(size), m_pos(pos) {}
    bool Read(int width, int& code) {
        while (m_bits < width) {
            if (m_blockLeft == 0) {
                if (m_pos >= m_size || m_data[m_pos] == 0)
                    return false;
                m_blockLeft = m_data[m_pos++];
            }
            if (m_pos >= m_size)
                return false;
            m_acc |= static_cast<uint32_t>(m_data[m_pos++]) << m_bits;
            m_bits += 8;
            --m_blockLeft;
        }
        code = static_cast<int>(m_acc & ((1u << width) - 1));
        m_acc >>= width;
        m_bits -= width;
        return true;
    }

private:
    const BYTE* m_data;
    size_t m_size;
    size_t m_pos;
    size_t m_blockLeft = 0;
    uint32_t m_acc = 0;
    int m_bits = 0;
};

enum class LzwResult { Complete, EndOfData, Damaged, NoMemory };

// Pixel values are 16 bits wide: with a minimum code size above 8 a literal can exceed 255.
struct LzwTable {
    uint16_t prefix[LZW_TABLE_SIZE];
    uint16_t suffix[LZW_TABLE_SIZE];
    uint16_t first[LZW_TABLE_SIZE];
    uint16_t length[LZW_TABLE_SIZE];
    uint16_t stack[LZW_TABLE_SIZE + 1];
};

// Writes the string of code (or, for the code about to be defined, prev's string plus its first
// byte) into the table's stack and returns its length.
size_t SpellString(LzwTable& t, int code, int prev, bool pending) {
    size_t len;
    if (pending) {
        len = t.length[prev] + 1u;
        t.stack[len - 1] = t.first[prev];
        code = prev;
    } else {
        len = t.length[code];
    }
    for (size_t i = t.length[code]; i-- > 0;) {
        t.stack[i] = t.suffix[code];
        code = t.prefix[code];
    }
    return len;
}

// Variable-length LZW of GIF89a. The sink's Put (or Skip, when it needs no pixels) returns false
// once the frame is full.
template <class Sink> LzwResult DecodeLzw(const BYTE* data, size_t size, size_t offset, Sink& sink) {
    int minCodeSize = data[offset];
    if (minCodeSize < 1 || minCodeSize > MAX_MIN_CODE_SIZE)
        return LzwResult::Damaged;
    std::unique_ptr<LzwTable> table(new (std::nothrow) LzwTable);
    if (!table)
        return LzwResult::NoMemory;
    LzwTable& t = *table;
    const int clear = 1 << minCodeSize, endOfInformation = clear + 1;
    for (int i = 0; i < clear; ++i) {
        t.suffix[i] = t.first[i] = static_cast<uint16_t>(i);
        t.length[i] = 1;
        t.prefix[i] = 0;
    }
    SubBlockBits bits(data, size, offset + 1);
    int width = minCodeSize + 1, next = clear + 2, prev = -1, code = 0;
    while (bits.Read(width, code)) {
        if (code == clear) {
            width = minCodeSize + 1;
            next = clear + 2;
            prev = -1;
            continue;
        }
        if (code == endOfInformation)
            return LzwResult::Complete;
        // Right after a clear only a literal can be decoded; later, any code up to the next slot.
        if (prev < 0 ? code >= clear : code > next)
            return LzwResult::Damaged;
        bool pending = prev >= 0 && code == next;
        size_t len = pending ? t.length[prev] + 1u : t.length[code];
        bool more;
        if constexpr (Sink::NEEDS_PIXELS)
            more = sink.Put(t.stack, SpellString(t, code, prev, pending));
        else
            more = sink.Skip(len);
        if (prev >= 0 && next < LZW_TABLE_SIZE) {
            t.prefix[next] = static_cast<uint16_t>(prev);
            t.first[next] = t.first[prev];
            t.suffix[next] = pending ? t.first[prev] : t.first[code];
            t.length[next] = static_cast<uint16_t>(t.length[prev] + 1);
            ++next;
            if (next == (1 << width) && width < MAX_LZW_BITS)
                ++width;
        }
        prev = code;
        if (!more)
            return LzwResult::Complete;
    }
    return LzwResult::EndOfData;
}

// Walks a frame's rows in storage order (interlaced: rows 0, 8, ...; 4, 12, ...; 2, 6, ...; 1, 3, ...).
class FrameRows {
public:
    FrameRows(DWORD height, bool interlaced) : m_height(height), m_interlaced(interlaced) {}
    DWORD Row() const { return m_row; }
    bool Done() const { return m_rowsDone >= m_height; }
    void Advance() {
        ++m_rowsDone;
        if (!m_interlaced) {
            ++m_row;
            return;
        }
        static const DWORD start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        m_row += step[m_pass];
        while (m_row >= m_height && m_pass < 3)
            m_row = start[++m_pass];
    }

private:
    DWORD m_height;
    bool m_interlaced;
    DWORD m_row = 0;
    DWORD m_rowsDone = 0;
    int m_pass = 0;
};

// Counts pixels only: used to look for damage in frames that are not being drawn.
struct CountingSink {
    static const bool NEEDS_PIXELS = false;
    unsigned long long remaining;
    bool Skip(size_t n) {
        remaining = n >= remaining ? 0 : remaining - n;
        return remaining > 0;
    }
};

// Draws the frame's pixels on the screen, clipped to it. Pixels off the screen are still counted
// through, so that the rest of the data is checked for damage like that of any other frame.
struct CanvasSink {
    static const bool NEEDS_PIXELS = true;
    GifAnimation& anim;
    const GifFrameInfo& frame;
    const uint32_t* colours; // PIXEL_VALUES entries
    FrameRows rows;
    DWORD x = 0;

    CanvasSink(GifAnimation& a, const GifFrameInfo& f, const uint32_t* c)
        : anim(a), frame(f), colours(c), rows(f.height, f.interlaced) {}
    bool Put(const uint16_t* pixels, size_t n) {
        if (frame.width == 0)
            return false;
        for (size_t i = 0; i < n && !rows.Done();) {
            DWORD run = static_cast<DWORD>(std::min<size_t>(n - i, frame.width - x));
            DrawRun(pixels + i, run);
            i += run;
            x += run;
            if (x == frame.width) {
                x = 0;
                rows.Advance();
            }
        }
        return !rows.Done();
    }
    void DrawRun(const uint16_t* pixels, DWORD run) {
        DWORD cy = frame.top + rows.Row(), cx = frame.left + x;
        if (cy >= anim.canvasHeight || cx >= anim.canvasWidth)
            return;
        DWORD visible = std::min(run, anim.canvasWidth - cx);
        uint32_t* dst = anim.canvas.data() + static_cast<size_t>(cy) * anim.canvasWidth + cx;
        for (DWORD k = 0; k < visible; ++k) {
            if (pixels[k] != frame.transIndex)
                dst[k] = colours[pixels[k]];
        }
    }
};

void ReadColours(const BYTE* data, size_t size, const GifFrameInfo& frame, uint32_t colours[PIXEL_VALUES]) {
    for (DWORD i = 0; i < PIXEL_VALUES; ++i) {
        size_t at = frame.paletteOffset + 3 * static_cast<size_t>(i);
        if (frame.paletteEntries == 0 && i < 256) {
            colours[i] = PAINTED | (i << 16) | (i << 8) | i; // no colour table at all: grey
        } else if (i < frame.paletteEntries && at + 2 < size) {
            colours[i] = PAINTED | (static_cast<uint32_t>(data[at]) << 16) | (data[at + 1] << 8) | data[at + 2];
        } else {
            colours[i] = PAINTED; // an index beyond the table shows black
        }
    }
}

struct Region {
    DWORD x0, y0, x1, y1;
};

Region ClipToCanvas(const GifAnimation& anim, const GifFrameInfo& f) {
    Region r;
    r.x0 = std::min(f.left, anim.canvasWidth);
    r.y0 = std::min(f.top, anim.canvasHeight);
    r.x1 = std::min(f.left + f.width, anim.canvasWidth);
    r.y1 = std::min(f.top + f.height, anim.canvasHeight);
    return r;
}

std::vector<uint32_t> SaveRegion(const GifAnimation& anim, Region r) {
    std::vector<uint32_t> saved;
    for (DWORD y = r.y0; y < r.y1; ++y) {
        const uint32_t* row = anim.canvas.data() + static_cast<size_t>(y) * anim.canvasWidth;
        saved.insert(saved.end(), row + r.x0, row + r.x1);
    }
    return saved;
}

void RestoreRegion(GifAnimation& anim, Region r, const std::vector<uint32_t>* saved) {
    size_t k = 0;
    for (DWORD y = r.y0; y < r.y1; ++y) {
        uint32_t* row = anim.canvas.data() + static_cast<size_t>(y) * anim.canvasWidth;
        for (DWORD x = r.x0; x < r.x1; ++x)
            row[x] = saved ? (*saved)[k++] : 0;
    }
}

WORD BppForEntries(size_t entries) {
    return entries <= 2 ? 1 : (entries <= 16 ? 4 : 8);
}

// The palette of a delivered frame: the frame's colour table, then, while there is room for 256,
// the colours of the screen that the table lacks (earlier frames' colours from other tables, and
// white for unpainted screen without a transparent index). A colour beyond that overflows it.
class FramePalette {
public:
    FramePalette(const uint32_t colours[], DWORD entries, long transIndex) : m_trans(transIndex) {
        m_colours.assign(colours, colours + entries);
        for (DWORD i = 0; i < entries; ++i) {
            if (static_cast<long>(i) != transIndex)
                m_lookup.emplace(colours[i], static_cast<BYTE>(i));
        }
    }
    const std::vector<uint32_t>& Colours() const { return m_colours; }
    bool Overflowed() const { return m_overflowed; }

    BYTE IndexOf(uint32_t colour) {
        if (colour == 0) {
            if (m_trans >= 0 && static_cast<size_t>(m_trans) < m_colours.size())
                return static_cast<BYTE>(m_trans);
            colour = UNPAINTED_SHOWN;
        }
        if (colour == m_lastColour)
            return m_lastIndex;
        auto it = m_lookup.find(colour);
        if (it == m_lookup.end()) {
            if (!HasRoom()) {
                m_overflowed = true;
                return 0;
            }
            it = m_lookup.emplace(colour, Add(colour)).first;
        }
        m_lastColour = colour;
        m_lastIndex = it->second;
        return m_lastIndex;
    }

private:
    // The transparent index is painted white later, so no other colour may take it.
    bool HasRoom() const {
        const size_t reserved = static_cast<long>(m_colours.size()) == m_trans ? 1 : 0;
        return m_colours.size() + reserved < 256;
    }
    BYTE Add(uint32_t colour) {
        if (static_cast<long>(m_colours.size()) == m_trans)
            m_colours.push_back(PAINTED);
        m_colours.push_back(colour);
        return static_cast<BYTE>(m_colours.size() - 1);
    }

    std::vector<uint32_t> m_colours;
    long m_trans;
    std::unordered_map<uint32_t, BYTE> m_lookup;
    bool m_overflowed = false;
    uint32_t m_lastColour = 0; // 0 never reaches the lookup
    BYTE m_lastIndex = 0;
};

void SetPalette(CxImage& image, const std::vector<uint32_t>& entries) {
    for (size_t i = 0; i < entries.size(); ++i) {
        uint32_t c = entries[i];
        image.SetPaletteColor(static_cast<BYTE>(i), (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
    }
    image.SetNumColors(static_cast<DWORD>(entries.size()));
}

template <class IndexOf> void PutIndexRows(const GifAnimation& anim, CxImage& image, IndexOf indexOf) {
    const WORD bpp = image.GetBpp();
    for (DWORD y = 0; y < anim.canvasHeight; ++y) {
        const uint32_t* src = anim.canvas.data() + static_cast<size_t>(y) * anim.canvasWidth;
        BYTE* dst = image.GetBits(anim.canvasHeight - 1 - y);
        for (DWORD x = 0; x < anim.canvasWidth; ++x)
            SetRowIndex(dst, x, bpp, indexOf(src[x]));
    }
}

void PutTrueColourRows(const GifAnimation& anim, CxImage& image) {
    for (DWORD y = 0; y < anim.canvasHeight; ++y) {
        const uint32_t* src = anim.canvas.data() + static_cast<size_t>(y) * anim.canvasWidth;
        BYTE* dst = image.GetBits(anim.canvasHeight - 1 - y);
        for (DWORD x = 0; x < anim.canvasWidth; ++x, dst += 3) {
            const uint32_t colour = src[x] ? src[x] : UNPAINTED_SHOWN;
            dst[0] = static_cast<BYTE>(colour);
            dst[1] = static_cast<BYTE>(colour >> 8);
            dst[2] = static_cast<BYTE>(colour >> 16);
        }
    }
}

// A screen whose colours do not fit beside the frame's colour table: a palette of just the colours
// shown when they are at most 256, else a true-colour picture, so that every pixel stays exact.
// Unpainted screen is white here; no transparent index is left to paint.
bool DeliverExactColours(const GifAnimation& anim, CxImage& image) {
    std::unordered_map<uint32_t, BYTE> lookup;
    std::vector<uint32_t> entries;
    bool fits = true;
    for (uint32_t colour : anim.canvas) {
        colour = colour ? colour : UNPAINTED_SHOWN;
        if (lookup.count(colour))
            continue;
        if (entries.size() == 256) {
            fits = false;
            break;
        }
        lookup.emplace(colour, static_cast<BYTE>(entries.size()));
        entries.push_back(colour);
    }
    image.SetTransIndex(-1);
    if (!fits) {
        if (!image.Create(anim.canvasWidth, anim.canvasHeight, 24))
            return false;
        PutTrueColourRows(anim, image);
        return true;
    }
    if (!image.Create(anim.canvasWidth, anim.canvasHeight, BppForEntries(entries.size())))
        return false;
    SetPalette(image, entries);
    PutIndexRows(anim, image, [&](uint32_t colour) { return lookup[colour ? colour : UNPAINTED_SHOWN]; });
    return true;
}

bool DeliverFrame(const GifAnimation& anim, const GifFrameInfo& frame, const uint32_t colours[], CxImage& image) {
    FramePalette palette(colours, frame.paletteEntries ? frame.paletteEntries : 256, frame.transIndex);
    // First pass: every colour of the screen finds its entry, so that the depth is known.
    for (uint32_t colour : anim.canvas)
        palette.IndexOf(colour);
    if (palette.Overflowed())
        return DeliverExactColours(anim, image);
    const std::vector<uint32_t>& entries = palette.Colours();
    if (!image.Create(anim.canvasWidth, anim.canvasHeight, BppForEntries(entries.size())))
        return false;
    SetPalette(image, entries);
    image.SetTransIndex(frame.transIndex);
    PutIndexRows(anim, image, [&](uint32_t colour) { return palette.IndexOf(colour); });
    return true;
}

// Data that ends before a frame with pixels is full is damage like a bad code.
void ReportIfDamaged(LzwResult result, const GifFrameInfo& frame) {
    const bool hasPixels = frame.width > 0 && frame.height > 0;
    if (result == LzwResult::Damaged || (result == LzwResult::EndOfData && hasPixels))
        SetImageWarning(IMAGE_WARNING_DAMAGED_DATA);
}

// Draws frame k over the screen, delivers it when asked, then applies its disposal.
bool ComposeFrame(GifAnimation& anim, size_t k, CxImage* deliverTo) {
    const GifFrameInfo& frame = anim.frames[k];
    uint32_t colours[PIXEL_VALUES];
    ReadColours(anim.data, anim.size, frame, colours);
    Region region = ClipToCanvas(anim, frame);
    std::vector<uint32_t> saved;
    if (frame.disposal == DISPOSE_PREVIOUS)
        saved = SaveRegion(anim, region);

    CanvasSink sink(anim, frame, colours);
    ReportIfDamaged(DecodeLzw(anim.data, anim.size, frame.dataOffset, sink), frame);
    bool delivered = !deliverTo || DeliverFrame(anim, frame, colours, *deliverTo);

    if (frame.disposal == DISPOSE_BACKGROUND)
        RestoreRegion(anim, region, nullptr);
    else if (frame.disposal == DISPOSE_PREVIOUS)
        RestoreRegion(anim, region, &saved);
    anim.nextFrame = k + 1;
    return delivered;
}

bool StartAnimation(GifAnimation& anim, const BYTE* data, size_t size) {
    anim.data = data;
    anim.size = size;
    anim.nextFrame = 0;
    std::vector<uint32_t>().swap(anim.canvas);
    if (!ParseGif(data, size, anim))
        return false;
    if (anim.cutShort)
        SetImageWarning(IMAGE_WARNING_DAMAGED_DATA);
    // The composed screen is a 32-bit image of its own, held to the same limits.
    const unsigned long long pixels = static_cast<unsigned long long>(anim.canvasWidth) * anim.canvasHeight;
    if (ExceedsImageSizeLimit(anim.canvasWidth, anim.canvasHeight, 32) ||
        ExceedsDataBound(pixels, pixels * sizeof(uint32_t), DataPixelLimit(CXIMAGE_FORMAT_GIF, size)))
        return false;
    anim.canvas.assign(static_cast<size_t>(anim.canvasWidth) * anim.canvasHeight, 0);
    return true;
}

// Decoding frame 0 counts the frames, and looks through all of them for damage on the way.
void ScanLaterFrames(const GifAnimation& anim) {
    for (size_t k = 1; k < anim.frames.size(); ++k) {
        const GifFrameInfo& f = anim.frames[k];
        CountingSink sink{static_cast<unsigned long long>(f.width) * f.height};
        if (sink.remaining > 0)
            ReportIfDamaged(DecodeLzw(anim.data, anim.size, f.dataOffset, sink), f);
    }
}

} // namespace

bool DecodeGif(CxImage& image, const BYTE* data, DWORD size) {
    GifAnimation* anim = image.GetGifAnimation();
    if (!anim)
        return false;
    long frame = image.GetFrame();
    if (frame < 0)
        return false;
    size_t wanted = static_cast<size_t>(frame);
    try {
        bool reuse = wanted > 0 && anim->data == data && anim->size == size && !anim->canvas.empty() &&
                     anim->nextFrame <= wanted;
        if (!reuse && !StartAnimation(*anim, data, size))
            return false;
        if (wanted >= anim->frames.size())
            return false;
        while (anim->nextFrame < wanted)
            ComposeFrame(*anim, anim->nextFrame, nullptr);
        if (!ComposeFrame(*anim, wanted, &image))
            return false;
        if (wanted == 0) {
            image.SetNumFrames(static_cast<long>(anim->frames.size()));
            ScanLaterFrames(*anim);
        }
    } catch (const std::exception&) {
        // Out of memory for the screen or a saved region: no image.
        std::vector<uint32_t>().swap(anim->canvas);
        return false;
    }
    image.SetXDPI(96);
    image.SetYDPI(96);
    return true;
}
