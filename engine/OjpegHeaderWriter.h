// The JPEG header made for an old-style JPEG page from its table tags, and the byte writer that
// JPEG headers and streams are put together with.
#pragma once

#include <cstdint>

#include "engine/T2P.h"

// Writes bytes into a fixed buffer and remembers when something did not fit, so a
// malformed page can never make a JPEG header or stream run past its buffer.
class JpegByteWriter {
public:
    JpegByteWriter(uint8_t* buffer, uint32_t capacity, uint32_t used = 0)
        : m_buffer(buffer), m_capacity(capacity), m_used(used) {}

    void Put8(uint32_t value);
    void Put16(uint32_t value); // big-endian, as everywhere in a JPEG stream
    void PutBytes(const uint8_t* bytes, uint32_t count);
    // Room for count bytes that the caller fills in; null when they do not fit.
    uint8_t* Reserve(uint32_t count);
    void PutMarker(uint8_t code) {
        Put8(0xFF);
        Put8(code);
    }
    // The restart-interval segment (DRI) with its interval in MCUs.
    void PutRestartInterval(uint16_t interval) {
        PutMarker(0xDD);
        Put16(4);
        Put16(interval);
    }

    uint32_t Used() const { return m_used; }
    bool Overflowed() const { return m_overflow; }

private:
    uint8_t* m_buffer;
    uint32_t m_capacity;
    uint32_t m_used;
    bool m_overflow = false;
};

// YCbCrSubsampling of the current directory; 1 and 1 when not reported.
void GetSubsamplingFactors(TIFF* input, uint16_t* horizontal, uint16_t* vertical);
// Restart interval of an old-style JPEG page whose strips are its restart intervals:
// MCUs across the width times MCU rows in a strip, low 16 bits. Factors must not be 0.
uint16_t OjpegRestartInterval(uint32_t width, uint32_t rowsPerStrip, uint16_t horizontal, uint16_t vertical);
// The same for the current page: its width and RowsPerStrip (0 when not reported).
uint16_t OjpegPageRestartInterval(const T2P* t2p, TIFF* input, uint16_t horizontal, uint16_t vertical);

// First value of a tag that libtiff keeps as custom data (a count and a value array),
// such as tags it does not know; false when the tag is not reported in that form.
bool GetFirstCustomTagValue(TIFF* input, uint32_t tag, uint64_t* value);

// Builds ojpeg_header for the current old-style JPEG page; 1 when built, else 0.
int t2p_process_ojpeg_tables(T2P* t2p, TIFF* input);
