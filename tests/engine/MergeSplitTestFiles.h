// Helpers shared by the merge and split tests: the error log pointed into a test folder, reading
// pages back, and JPEG-compressed fixture pages.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include <tiffio.h>

#include "framework/Exception.h"
#include "services/ErrorLog.h"
#include "tests/support/TiffFixtures.h"

namespace mergesplit {

// Sends the error log to a file in the folder for the life of the object.
class LogInFolder {
public:
    explicit LogInFolder(const fixtures::TempFolder& folder) {
        lstrcpynW(g_ErrorLog.m_szPath, folder.Path(L"errors_log.txt").c_str(), MAX_PATH);
        ResetErrorLog();
    }
    ~LogInFolder() {
        ResetErrorLog();
        g_ErrorLog.m_szPath[0] = L'\0';
    }
    LogInFolder(const LogInFolder&) = delete;
    LogInFolder& operator=(const LogInFolder&) = delete;

    // The log's text without its byte-order mark.
    std::wstring Text() const {
        std::vector<uint8_t> bytes = fixtures::ReadFileBytes(g_ErrorLog.m_szPath);
        if (bytes.size() < 2)
            return std::wstring();
        return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    }
};

// A TIFF file opened with libtiff for checks, closed at the end.
class TiffReader {
public:
    explicit TiffReader(const std::wstring& path) : m_tif(fixtures::OpenWithLibtiff(path, "r")) {}
    ~TiffReader() {
        if (m_tif)
            TIFFClose(m_tif);
    }
    TiffReader(const TiffReader&) = delete;
    TiffReader& operator=(const TiffReader&) = delete;

    TIFF* Get() const { return m_tif; }
    bool Page(int index) const { return m_tif && TIFFSetDirectory(m_tif, static_cast<tdir_t>(index)); }
    int PageCount() const { return m_tif ? TIFFNumberOfDirectories(m_tif) : 0; }
    uint32_t U32(ttag_t tag) const {
        uint32_t value = 0;
        TIFFGetField(m_tif, tag, &value);
        return value;
    }
    uint16_t U16(ttag_t tag) const {
        uint16_t value = 0;
        TIFFGetField(m_tif, tag, &value);
        return value;
    }
    // For tags of one float value (the resolutions, positions).
    bool HasFloat(ttag_t tag) const {
        float value = 0;
        return TIFFGetField(m_tif, tag, &value) != 0;
    }

private:
    TIFF* m_tif;
};

// A JPEG-compressed page written by libtiff's own codec: tables in JPEGTables, several strips.
inline fixtures::TiffPage JpegPage(uint16_t photometric, uint32_t rowsPerStrip) {
    fixtures::TiffPage page;
    page.width = 64;
    page.length = 64;
    page.samplesPerPixel = photometric == PHOTOMETRIC_MINISBLACK ? 1 : 3;
    page.photometric = photometric;
    page.compression = COMPRESSION_JPEG;
    page.rowsPerStrip = rowsPerStrip;
    page.extraTags = [photometric](TIFF* tif) {
        if (photometric == PHOTOMETRIC_YCBCR)
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    };
    return page;
}

inline std::vector<uint8_t> FirstBytes(const std::wstring& path, size_t count) {
    std::vector<uint8_t> bytes = fixtures::ReadFileBytes(path);
    bytes.resize(std::min(bytes.size(), count));
    return bytes;
}

// Copies of a file cut at `cuts` evenly spread lengths, and `noisy` copies with every few bytes
// after the header overwritten by a fixed pseudo-random sequence.
inline std::vector<std::vector<uint8_t>> DamagedCopies(const std::vector<uint8_t>& bytes, size_t cuts, int noisy) {
    std::vector<std::vector<uint8_t>> copies;
    for (size_t cut = 4; cut < bytes.size(); cut += std::max<size_t>(1, bytes.size() / cuts))
        copies.emplace_back(bytes.begin(), bytes.begin() + cut);
    uint32_t state = 12345;
    for (int i = 0; i < noisy; ++i) {
        std::vector<uint8_t> copy = bytes;
        for (size_t at = 8 + i; at < copy.size(); at += 29 + i) {
            state = state * 1664525u + 1013904223u;
            copy[at] = static_cast<uint8_t>(state >> 24);
        }
        copies.push_back(copy);
    }
    return copies;
}

} // namespace mergesplit
