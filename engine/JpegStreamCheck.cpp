#include "engine/JpegStreamCheck.h"

#include <emmintrin.h>

namespace {

// The first FF byte from `from` up to `end`, or `end`. Entropy-coded data is most of a stream, so it
// is compared sixteen bytes at a time, which keeps the walk as fast as copying the stream.
const BYTE* FindFF(const BYTE* from, const BYTE* end) {
    const __m128i ff = _mm_set1_epi8(static_cast<char>(0xFF));
    while (end - from >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const int found = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, ff));
        if (found)
            return from + __builtin_ctz(static_cast<unsigned>(found));
        from += 16;
    }
    while (from < end && *from != 0xFF)
        ++from;
    return from;
}

bool IsFrameMarker(BYTE code) {
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// Whether a Huffman-table segment's tables fill its body exactly, each with at most 256 codes.
bool AreHuffmanTablesWhole(const BYTE* body, UINT size) {
    UINT k = 0;
    while (k < size) {
        if (size - k < 17 || (body[k] >> 4) > 1 || (body[k] & 0x0F) > 3)
            return false;
        UINT codes = 0;
        for (int i = 1; i <= 16; ++i)
            codes += body[k + i];
        if (codes > 256 || size - k - 17 < codes)
            return false;
        k += 17 + codes;
    }
    return true;
}

// Whether a quantisation-table segment's tables of 64 one- or two-byte values fill its body exactly.
bool AreQuantisationTablesWhole(const BYTE* body, UINT size) {
    UINT k = 0;
    while (k < size) {
        const UINT precision = body[k] >> 4;
        const UINT tableSize = 1 + 64 * (precision + 1);
        if (precision > 1 || (body[k] & 0x0F) > 3 || size - k < tableSize)
            return false;
        k += tableSize;
    }
    return true;
}

// A segment between two scans, or after the last: tables, restart intervals, application data and
// comments are taken; a second frame and unknown markers end the decoding with an error.
bool IsTakenBetweenScans(BYTE code, const BYTE* body, UINT size) {
    if (code == 0xC4)
        return AreHuffmanTablesWhole(body, size);
    if (code == 0xDB)
        return AreQuantisationTablesWhole(body, size);
    if (code == 0xDD)
        return size == 2;
    return code == 0xCC || code == 0xDC || code == 0xFE || (code >= 0xE0 && code <= 0xEF);
}

// The walk's position: always just after a marker's code, or at the stream's end.
class Walker {
public:
    Walker(const BYTE* data, UINT length) : m_data(data), m_length(length) {}

    UINT Position() const { return m_pos; }
    // The next marker's code, skipping fill bytes; false at the stream's end.
    bool NextMarker(BYTE* code) {
        for (;;) {
            while (m_pos < m_length && m_data[m_pos] != 0xFF)
                ++m_pos; // bytes before a marker, which decoders skip with a warning
            while (m_pos < m_length && m_data[m_pos] == 0xFF)
                ++m_pos;
            if (m_pos >= m_length)
                return false;
            *code = m_data[m_pos++];
            if (*code != 0x00) // FF 00 is no marker
                return true;
        }
    }
    // The segment's body after its length field; false when it runs past the stream.
    bool TakeSegment(const BYTE** body, UINT* size) {
        if (m_length - m_pos < 2)
            return false;
        const UINT field = m_data[m_pos] << 8 | m_data[m_pos + 1];
        if (field < 2 || m_length - m_pos < field)
            return false;
        *body = m_data + m_pos + 2;
        *size = field - 2;
        m_pos += field;
        return true;
    }
    // Moves past a scan's entropy-coded data to the FF of the marker that ends it.
    void SkipEntropyCodedData() { m_pos = EndOfEntropyCodedData(m_data, m_length, m_pos); }

private:
    const BYTE* m_data;
    UINT m_length;
    UINT m_pos = 2;
};

} // namespace

UINT EndOfEntropyCodedData(const BYTE* data, UINT length, UINT from) {
    UINT pos = from;
    while (pos + 1 < length) {
        pos = static_cast<UINT>(FindFF(data + pos, data + length - 1) - data);
        if (pos + 1 >= length)
            break;
        const BYTE next = data[pos + 1];
        if (next != 0x00 && next != 0xFF && !IsJpegRestartMarker(next))
            return pos;
        ++pos;
    }
    return length;
}

JpegStreamStructure WalkJpegStream(const BYTE* data, UINT length, bool multipleScans) {
    JpegStreamStructure result;
    if (!data || length < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return result;
    Walker walk(data, length);
    bool frameSeen = false;
    BYTE code = 0;
    while (walk.NextMarker(&code)) {
        if (code == 0xD9 && frameSeen) {
            result.end = walk.Position();
            break;
        }
        if (code == 0x01 || IsJpegRestartMarker(code))
            continue; // markers without a segment, which decoders pass over
        const BYTE* body = nullptr;
        UINT size = 0;
        if (code == 0xD8 || code == 0xD9 || !walk.TakeSegment(&body, &size))
            return result;
        if (code == 0xDA) {
            if (!frameSeen || (result.scans > 0 && !multipleScans))
                return result;
            ++result.scans;
            walk.SkipEntropyCodedData();
        } else if (IsFrameMarker(code)) {
            if (frameSeen)
                return result;
            frameSeen = true;
        } else if (result.scans > 0 && !IsTakenBetweenScans(code, body, size)) {
            return result;
        }
    }
    result.sound = result.scans > 0;
    return result;
}
