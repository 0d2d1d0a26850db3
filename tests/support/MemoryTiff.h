// A TIFF file in memory on I/O procedures of its own, for tests whose output is to fail in a chosen
// way: a write that the refusal names fails, as a full disk would fail it.
#pragma once

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace fixtures {

class MemoryTiff {
public:
    // Whether the write of `size` bytes at `at` fails; it sees every write, in order.
    using Refusal = std::function<bool(size_t at, const void* bytes, size_t size)>;

    explicit MemoryTiff(std::vector<uint8_t> bytes = {}, Refusal refuses = nullptr)
        : m_bytes(std::move(bytes)), m_refuses(std::move(refuses)) {}
    MemoryTiff(const MemoryTiff&) = delete;
    MemoryTiff& operator=(const MemoryTiff&) = delete;

    TIFF* Open(const char* mode) {
        return TIFFClientOpen("memory", mode, reinterpret_cast<thandle_t>(this), Read, Write, Seek, Close, Size, Map,
                              Unmap);
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    static MemoryTiff& Of(thandle_t h) { return *reinterpret_cast<MemoryTiff*>(h); }
    static tmsize_t Read(thandle_t h, void* buffer, tmsize_t n) {
        MemoryTiff& m = Of(h);
        size_t count = m.m_pos < m.m_bytes.size() ? std::min<size_t>(n, m.m_bytes.size() - m.m_pos) : 0;
        std::memcpy(buffer, m.m_bytes.data() + m.m_pos, count);
        m.m_pos += count;
        return static_cast<tmsize_t>(count);
    }
    static tmsize_t Write(thandle_t h, void* buffer, tmsize_t n) {
        MemoryTiff& m = Of(h);
        if (m.m_refuses && m.m_refuses(m.m_pos, buffer, static_cast<size_t>(n)))
            return -1;
        if (m.m_bytes.size() < m.m_pos + n)
            m.m_bytes.resize(m.m_pos + n);
        std::memcpy(m.m_bytes.data() + m.m_pos, buffer, n);
        m.m_pos += n;
        return n;
    }
    static toff_t Seek(thandle_t h, toff_t offset, int whence) {
        MemoryTiff& m = Of(h);
        toff_t base = whence == SEEK_CUR ? m.m_pos : whence == SEEK_END ? m.m_bytes.size() : 0;
        m.m_pos = static_cast<size_t>(base + offset);
        return m.m_pos;
    }
    static int Close(thandle_t) { return 0; }
    static toff_t Size(thandle_t h) { return Of(h).m_bytes.size(); }
    static int Map(thandle_t, void**, toff_t*) { return 0; }
    static void Unmap(thandle_t, void*, toff_t) {}

    size_t m_pos = 0;
    std::vector<uint8_t> m_bytes;
    Refusal m_refuses;
};

} // namespace fixtures
