// Buffers that free themselves on every way out of a function.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include <tiffio.h>

// A working buffer from libtiff's heap that only grows. Every request gets at least one byte:
// libtiff 4 hands out nothing for an empty one, which would read as memory being short.
class TiffBuffer {
public:
    explicit TiffBuffer(tmsize_t size = 0) { Reserve(size); }
    ~TiffBuffer() {
        if (m_data)
            _TIFFfree(m_data);
    }
    TiffBuffer(const TiffBuffer&) = delete;
    TiffBuffer& operator=(const TiffBuffer&) = delete;

    // Null when memory was short.
    void* Data() const { return m_data; }
    uint8_t* Bytes() const { return static_cast<uint8_t*>(m_data); }
    tmsize_t Size() const { return m_size; }

    // Grows to exactly `size` bytes when it holds fewer; false when memory is short.
    bool Reserve(tmsize_t size) {
        if (size < 1)
            size = 1;
        if (m_data && size <= m_size)
            return true;
        void* grown = _TIFFrealloc(m_data, size);
        if (!grown)
            return false;
        m_data = grown;
        m_size = size;
        return true;
    }
    void Zero() {
        if (m_data)
            _TIFFmemset(m_data, 0, m_size);
    }

private:
    void* m_data = nullptr;
    tmsize_t m_size = 0;
};

// Bytes from the C heap (whole files, JPEG streams), freed with free.
struct FreeDeleter {
    void operator()(void* p) const { free(p); }
};
using HeapBytes = std::unique_ptr<BYTE, FreeDeleter>;
