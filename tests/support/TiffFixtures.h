// Test helpers for TIFF work: a temporary folder, fixture files written with
// libtiff or byte by byte, and decoding pages for comparisons.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <tiffio.h>

namespace fixtures {

// A fresh folder under the user's temp folder, removed with its files at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::wstring& Root() const { return m_root; }
    std::wstring Path(const std::wstring& name) const { return m_root + L"\\" + name; }

private:
    std::wstring m_root;
};

// One page of a fixture TIFF. Pixel data is a deterministic pattern per page.
struct TiffPage {
    uint32_t width = 40;
    uint32_t length = 30;
    uint16_t bitsPerSample = 8;
    uint16_t samplesPerPixel = 1;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint32_t rowsPerStrip = 0; // 0: the whole image in one strip
    uint32_t tileWidth = 0;    // not 0: tiled (multiples of 16)
    uint32_t tileLength = 0;
    std::function<void(TIFF*)> extraTags; // set after the basic tags, before the data
    uint8_t seed = 0;                     // varies the pattern
    bool randomData = false;              // incompressible bytes instead of a smooth pattern
};

// Writes the pages with libtiff ("w", "wl" or "wb"); false when libtiff refuses.
bool WriteTiff(const std::wstring& path, const std::vector<TiffPage>& pages, const char* mode = "wl");

// Opens with libtiff's own wide-path open, not the program's.
TIFF* OpenWithLibtiff(const std::wstring& path, const char* mode);

// Every strip or tile of the current directory decoded and concatenated;
// empty when one fails to decode.
std::vector<uint8_t> DecodePage(TIFF* tif);
// The current directory as RGBA through TIFFReadRGBAImage; empty on failure.
std::vector<uint32_t> ReadRgba(TIFF* tif);
// Every strip or tile of the current directory as stored, concatenated.
std::vector<uint8_t> RawPageBytes(TIFF* tif);

std::vector<uint8_t> ReadFileBytes(const std::wstring& path);
// The most memory the process has held so far (its peak working set), in bytes.
size_t PeakWorkingSet();
bool WriteFileBytes(const std::wstring& path, const std::vector<uint8_t>& bytes);
bool FileExists(const std::wstring& path);

// Builds a classic TIFF byte by byte, for files that libtiff would not write:
// loops in the directory chain, damaged or absurd entries, old-style JPEG.
// Layout: header, data blocks, then the directories with their long values.
class RawTiffBuilder {
public:
    explicit RawTiffBuilder(bool bigEndian = false) : m_bigEndian(bigEndian) {}

    // Appends a block of bytes (image data) and returns its file offset.
    uint32_t AddData(const std::vector<uint8_t>& bytes);
    // Starts a new directory; entries added next belong to it.
    int AddDirectory();
    void AddShort(uint16_t tag, std::vector<uint16_t> values);
    void AddLong(uint16_t tag, std::vector<uint32_t> values);
    void AddRational(uint16_t tag, uint32_t numerator, uint32_t denominator);
    void AddAscii(uint16_t tag, const std::string& text);
    void AddEntry(uint16_t tag, uint16_t type, uint32_t count, std::vector<uint8_t> valueBytes);
    // Starts a directory of an 8 by 8 grey uncompressed image whose data is at
    // dataOffset: one strip of 64 bytes, or one 16 by 16 tile of 256 bytes.
    // Without ImageLength libtiff cannot read the directory.
    int AddGreyDirectory(uint32_t dataOffset, bool tiled = false, bool withLength = true);
    // Points directory from's next-directory offset at directory to (-1: end the chain).
    void LinkDirectory(int from, int to) { m_links.push_back({from, to}); }

    std::vector<uint8_t> Build() const;

    void Put16(std::vector<uint8_t>& out, uint16_t v) const;
    void Put32(std::vector<uint8_t>& out, uint32_t v) const;

private:
    struct Entry {
        uint16_t tag;
        uint16_t type;
        uint32_t count;
        std::vector<uint8_t> value;
    };
    bool m_bigEndian;
    std::vector<uint8_t> m_data;
    std::vector<std::vector<Entry>> m_directories;
    std::vector<std::pair<int, int>> m_links;
};

// Tag numbers of directory index (0-based) of a classic TIFF held in memory,
// read straight from the file's bytes; empty when the directory is not there.
std::vector<uint16_t> DirectoryTags(const std::vector<uint8_t>& file, int index);

// A small baseline JPEG stream (grey or three-component), made with libjpeg.
std::vector<uint8_t> MakeJpegStream(int width, int height, int components);

} // namespace fixtures
