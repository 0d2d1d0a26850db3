/*
 * Makes TIFF test files in two ways, through libtiff or as bytes laid out by hand, and reads files
 * back for comparison. WriteTiff hands its pages to WritePage, which sets the tags, has
 * WritePageData fill the strips or tiles with a repeatable pattern, and then writes the directory.
 * RawTiffBuilder gathers data blocks and directory entries; Build decides where the directories
 * lie, so the offsets between them are patched in last. The readers that take a TIFF* work on its
 * current directory and leave closing it to the caller.
 */
#include "tests/support/TiffFixtures.h"
#include "tests/support/JpegMaker.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <windows.h>

#include <psapi.h>

#include <jpeglib.h>

namespace fixtures {

TempFolder::TempFolder() {
    static unsigned counter = 0;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    wchar_t name[64];
    // The counter keeps two folders apart when one process makes them within the same tick; the
    // process id does so for test programs running side by side.
    swprintf(name, 64, L"vtest_%lu_%lu_%u", GetCurrentProcessId(), GetTickCount(), ++counter);
    m_root = std::wstring(temp) + name;
    CreateDirectoryW(m_root.c_str(), nullptr);
}

// Removes the files directly in the folder, then the folder. Subfolders are not entered, and
// RemoveDirectoryW refuses a folder that is not empty, so a test that makes a subfolder must
// remove it itself.
TempFolder::~TempFolder() {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((m_root + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring file = Path(found.cFileName);
            // This test also passes over the "." and ".." entries, which are directories.
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                // DeleteFileW fails on a read-only file, so the attribute is cleared first.
                SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(file.c_str());
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(m_root.c_str());
}

namespace {

// The bytes depend on the page, the unit number and the position alone, so a test can expect the
// same content on every run. The smooth pattern wraps at 256: unit 2 with seed 1 gives 10 / 3 + 34
// + 5 = 42 at byte 10.
void FillPattern(std::vector<uint8_t>& buffer, const TiffPage& page, uint32_t unit) {
    uint32_t state = 0x9E3779B9u ^ (page.seed * 131u) ^ (unit * 7919u);
    for (size_t i = 0; i < buffer.size(); ++i) {
        if (page.randomData) {
            state = state * 1664525u + 1013904223u;
            // The top byte is taken because the low bits of such a generator repeat after short
            // periods.
            buffer[i] = static_cast<uint8_t>(state >> 24);
        } else {
            buffer[i] = static_cast<uint8_t>((i / 3) + unit * 17 + page.seed * 5);
        }
    }
}

bool WritePageData(TIFF* tif, const TiffPage& page) {
    if (TIFFIsTiled(tif)) {
        std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(tif)));
        for (uint32_t t = 0; t < TIFFNumberOfTiles(tif); ++t) {
            FillPattern(tile, page, t);
            if (TIFFWriteEncodedTile(tif, t, tile.data(), static_cast<tmsize_t>(tile.size())) < 0)
                return false;
        }
        return true;
    }
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    uint32_t strips = TIFFNumberOfStrips(tif);
    // With separate planes libtiff counts the strips of all planes together, plane after plane. A
    // page of 30 rows with 8 rows per strip and 3 samples has 12 strips, 4 per plane; strip 7 is
    // then 7 % 4 = 3, the last of the second plane, and starts at row 24.
    uint32_t perPlane = page.planar == PLANARCONFIG_SEPARATE ? strips / page.samplesPerPixel : strips;
    for (uint32_t s = 0; s < strips; ++s) {
        uint32_t first = (s % perPlane) * rowsPerStrip;
        // The last strip of a plane holds just the rows that remain, here 30 - 24 = 6 instead of
        // 8, and TIFFVStripSize sizes the buffer to match.
        uint32_t rows = std::min(rowsPerStrip, page.length - first);
        std::vector<uint8_t> strip(static_cast<size_t>(TIFFVStripSize(tif, rows)));
        FillPattern(strip, page, s);
        if (TIFFWriteEncodedStrip(tif, s, strip.data(), static_cast<tmsize_t>(strip.size())) < 0)
            return false;
    }
    return true;
}

bool WritePage(TIFF* tif, const TiffPage& page) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.length);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, page.bitsPerSample);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, page.samplesPerPixel);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, page.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, page.planar);
    // libtiff refuses a compression whose codec it was built without. Compression also has to
    // precede extraTags, because a codec's own tags, such as the JPEG quality, are known to
    // libtiff once that codec is chosen.
    if (!TIFFSetField(tif, TIFFTAG_COMPRESSION, page.compression))
        return false;
    if (page.tileWidth) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, page.tileWidth);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, page.tileLength);
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, page.rowsPerStrip ? page.rowsPerStrip : page.length);
    }
    if (page.extraTags)
        page.extraTags(tif);
    return WritePageData(tif, page) && TIFFWriteDirectory(tif);
}

void SilenceLibtiff() {
    // The handlers are global to libtiff and are not put back, so its messages stay off for later
    // calls too.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
}

} // namespace

TIFF* OpenWithLibtiff(const std::wstring& path, const char* mode) {
    SilenceLibtiff();
    return ::TIFFOpenW(path.c_str(), mode);
}

bool WriteTiff(const std::wstring& path, const std::vector<TiffPage>& pages, const char* mode) {
    TIFF* tif = OpenWithLibtiff(path, mode);
    if (!tif)
        return false;
    bool ok = true;
    for (const TiffPage& page : pages)
        ok = ok && WritePage(tif, page);
    TIFFClose(tif);
    return ok;
}

// Strips join up into the image's rows, while tiles come whole, padding included: a grey 40 by 30
// page gives 1200 bytes in strips but 6 * 256 = 1536 in 16 by 16 tiles.
std::vector<uint8_t> DecodePage(TIFF* tif) {
    std::vector<uint8_t> pixels;
    bool tiled = TIFFIsTiled(tif);
    uint32_t units = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    tmsize_t unitSize = tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
    std::vector<uint8_t> buffer(static_cast<size_t>(unitSize));
    for (uint32_t i = 0; i < units; ++i) {
        tmsize_t got = tiled ? TIFFReadEncodedTile(tif, i, buffer.data(), unitSize)
                             : TIFFReadEncodedStrip(tif, i, buffer.data(), unitSize);
        if (got < 0)
            return {};
        // A short last strip decodes to fewer bytes than unitSize, and the rest of the buffer
        // still holds the strip before it.
        pixels.insert(pixels.end(), buffer.begin(), buffer.begin() + got);
    }
    return pixels;
}

std::vector<uint32_t> ReadRgba(TIFF* tif) {
    uint32_t width = 0, length = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length);
    std::vector<uint32_t> rgba(static_cast<size_t>(width) * length);
    // The raster starts with the bottom row of the image, libtiff's default here. The final 0 asks
    // libtiff to carry on after a read error, so a result does not prove that all the data
    // decoded.
    if (rgba.empty() || !TIFFReadRGBAImage(tif, width, length, rgba.data(), 0))
        return {};
    return rgba;
}

std::vector<uint8_t> RawPageBytes(TIFF* tif) {
    std::vector<uint8_t> bytes;
    bool tiled = TIFFIsTiled(tif);
    uint32_t units = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    for (uint32_t i = 0; i < units; ++i) {
        uint64_t count = TIFFGetStrileByteCount(tif, i);
        std::vector<uint8_t> unit(static_cast<size_t>(count));
        tmsize_t got = tiled ? TIFFReadRawTile(tif, i, unit.data(), static_cast<tmsize_t>(count))
                             : TIFFReadRawStrip(tif, i, unit.data(), static_cast<tmsize_t>(count));
        if (got < 0)
            return {};
        bytes.insert(bytes.end(), unit.begin(), unit.begin() + got);
    }
    return bytes;
}

// The peak does not fall when memory is released, so a test of one step has to compare the values
// before and after it. A failed query gives 0.
size_t PeakWorkingSet() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PeakWorkingSetSize;
}

// A file that cannot be opened and an empty file both give an empty vector; FileExists tells them
// apart.
std::vector<uint8_t> ReadFileBytes(const std::wstring& path) {
    std::vector<uint8_t> bytes;
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file)
        return bytes;
    uint8_t chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    fclose(file);
    return bytes;
}

bool WriteFileBytes(const std::wstring& path, const std::vector<uint8_t>& bytes) {
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that it runs even after a short write; it flushes the buffer, so a
    // full disk may show up only here.
    return fclose(file) == 0 && ok;
}

// True for a folder as well as a file.
bool FileExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void RawTiffBuilder::Put16(std::vector<uint8_t>& out, uint16_t v) const {
    if (m_bigEndian) {
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v));
    } else {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
}

void RawTiffBuilder::Put32(std::vector<uint8_t>& out, uint32_t v) const {
    if (m_bigEndian) {
        Put16(out, static_cast<uint16_t>(v >> 16));
        Put16(out, static_cast<uint16_t>(v));
    } else {
        Put16(out, static_cast<uint16_t>(v));
        Put16(out, static_cast<uint16_t>(v >> 16));
    }
}

uint32_t RawTiffBuilder::AddData(const std::vector<uint8_t>& bytes) {
    // Build places the blocks right after the 8-byte header, so the offset is final at once,
    // whatever is added later. Padding keeps offsets even: after a block of 5 bytes at 8, the next
    // one is at 14.
    uint32_t offset = static_cast<uint32_t>(8 + m_data.size());
    m_data.insert(m_data.end(), bytes.begin(), bytes.end());
    if (m_data.size() % 2)
        m_data.push_back(0);
    return offset;
}

int RawTiffBuilder::AddDirectory() {
    m_directories.emplace_back();
    return static_cast<int>(m_directories.size() - 1);
}

int RawTiffBuilder::AddGreyDirectory(uint32_t dataOffset, bool tiled, bool withLength) {
    int index = AddDirectory();
    AddLong(TIFFTAG_IMAGEWIDTH, {8});
    if (withLength)
        AddLong(TIFFTAG_IMAGELENGTH, {8});
    AddShort(TIFFTAG_BITSPERSAMPLE, {8});
    AddShort(TIFFTAG_COMPRESSION, {COMPRESSION_NONE});
    AddShort(TIFFTAG_PHOTOMETRIC, {PHOTOMETRIC_MINISBLACK});
    if (tiled) {
        AddShort(TIFFTAG_TILEWIDTH, {16});
        AddShort(TIFFTAG_TILELENGTH, {16});
        AddLong(TIFFTAG_TILEOFFSETS, {dataOffset});
        AddLong(TIFFTAG_TILEBYTECOUNTS, {256});
    } else {
        AddLong(TIFFTAG_STRIPOFFSETS, {dataOffset});
        AddLong(TIFFTAG_ROWSPERSTRIP, {8});
        AddLong(TIFFTAG_STRIPBYTECOUNTS, {64});
    }
    return index;
}

// Needs a directory started before it. The value bytes must already be in the file's byte order,
// and count is not compared with their number, which lets a test write an entry that lies about
// its size.
void RawTiffBuilder::AddEntry(uint16_t tag, uint16_t type, uint32_t count, std::vector<uint8_t> valueBytes) {
    m_directories.back().push_back({tag, type, count, std::move(valueBytes)});
}

void RawTiffBuilder::AddShort(uint16_t tag, std::vector<uint16_t> values) {
    std::vector<uint8_t> bytes;
    for (uint16_t v : values)
        Put16(bytes, v);
    AddEntry(tag, TIFF_SHORT, static_cast<uint32_t>(values.size()), bytes);
}

void RawTiffBuilder::AddLong(uint16_t tag, std::vector<uint32_t> values) {
    std::vector<uint8_t> bytes;
    for (uint32_t v : values)
        Put32(bytes, v);
    AddEntry(tag, TIFF_LONG, static_cast<uint32_t>(values.size()), bytes);
}

void RawTiffBuilder::AddRational(uint16_t tag, uint32_t numerator, uint32_t denominator) {
    std::vector<uint8_t> bytes;
    Put32(bytes, numerator);
    Put32(bytes, denominator);
    AddEntry(tag, TIFF_RATIONAL, 1, bytes);
}

void RawTiffBuilder::AddAscii(uint16_t tag, const std::string& text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    // The terminating NUL belongs to the count: "abc" is stored with count 4 and still fits inside
    // the entry.
    bytes.push_back(0);
    AddEntry(tag, TIFF_ASCII, static_cast<uint32_t>(bytes.size()), bytes);
}

std::vector<uint8_t> RawTiffBuilder::Build() const {
    std::vector<uint8_t> out;
    out.push_back(m_bigEndian ? 'M' : 'I');
    out.push_back(m_bigEndian ? 'M' : 'I');
    Put16(out, 42);
    Put32(out, 0); // first directory, patched below
    out.insert(out.end(), m_data.begin(), m_data.end());

    std::vector<uint32_t> directoryOffsets;
    std::vector<size_t> nextFields;
    for (const auto& source : m_directories) {
        std::vector<Entry> entries = source;
        // TIFF wants entries in ascending tag order. The stable sort keeps duplicates of a tag in
        // the order they were added.
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
        uint32_t start = static_cast<uint32_t>(out.size());
        directoryOffsets.push_back(start);
        // Long values follow the entry count, the 12-byte entries and the next-directory offset: a
        // directory at 8 with 10 entries has them from 8 + 2 + 120 + 4 = 134.
        uint32_t longValues = start + 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
        std::vector<uint8_t> tail;
        Put16(out, static_cast<uint16_t>(entries.size()));
        for (const Entry& e : entries) {
            Put16(out, e.tag);
            Put16(out, e.type);
            Put32(out, e.count);
            if (e.value.size() <= 4) {
                std::vector<uint8_t> inline4 = e.value;
                // Short values sit at the start of the field in both byte orders, so the padding
                // goes behind them: a big-endian SHORT of 8 becomes 00 08 00 00.
                inline4.resize(4, 0);
                out.insert(out.end(), inline4.begin(), inline4.end());
            } else {
                Put32(out, longValues + static_cast<uint32_t>(tail.size()));
                tail.insert(tail.end(), e.value.begin(), e.value.end());
                if (tail.size() % 2)
                    tail.push_back(0);
            }
        }
        nextFields.push_back(out.size());
        Put32(out, 0);
        out.insert(out.end(), tail.begin(), tail.end());
    }

    auto patch32 = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> bytes;
        Put32(bytes, v);
        std::copy(bytes.begin(), bytes.end(), out.begin() + at);
    };
    if (!directoryOffsets.empty())
        patch32(4, directoryOffsets[0]);
    for (size_t i = 0; i + 1 < directoryOffsets.size(); ++i)
        patch32(nextFields[i], directoryOffsets[i + 1]);
    // The links come after the default chain and override it, the last one winning for a given
    // directory. With two directories, LinkDirectory(1, 0) makes the chain run 0, 1, 0 without
    // end.
    for (const auto& link : m_links)
        patch32(nextFields[link.first], link.second < 0 ? 0 : directoryOffsets[link.second]);
    return out;
}

// Follows the chain as stored, so in a loop of two directories index 2 gives the tags of the first
// again. Tags come in file order, duplicates included.
std::vector<uint16_t> DirectoryTags(const std::vector<uint8_t>& file, int index) {
    if (file.size() < 8)
        return {};
    bool big = file[0] == 'M';
    auto get16 = [&](size_t at) -> uint32_t {
        return big ? (file[at] << 8) | file[at + 1] : file[at] | (file[at + 1] << 8);
    };
    auto get32 = [&](size_t at) -> uint32_t {
        return big ? (get16(at) << 16) | get16(at + 2) : get16(at) | (get16(at + 2) << 16);
    };
    uint32_t offset = get32(4);
    for (int i = 0; offset != 0 && offset + 2 <= file.size(); ++i) {
        uint32_t count = get16(offset);
        if (offset + 2 + 12ull * count + 4 > file.size())
            return {};
        if (i == index) {
            std::vector<uint16_t> tags;
            for (uint32_t e = 0; e < count; ++e)
                tags.push_back(static_cast<uint16_t>(get16(offset + 2 + 12 * e)));
            return tags;
        }
        // Ends the walk through a looping chain when the index asked for lies far beyond it.
        if (i > 1000)
            return {};
        offset = get32(offset + 2 + 12 * count);
    }
    return {};
}

// components must be 1 or 3, since any value but 3 is compressed as grey with one byte per pixel.
// The pattern is a slope in both directions: byte 4 of row 2 is 4 * 3 + 2 * 5 = 22.
std::vector<uint8_t> MakeJpegStream(int width, int height, int components) {
    JpegImage jpeg;
    jpeg.width = width;
    jpeg.height = height;
    jpeg.input = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * components);
    const size_t stride = static_cast<size_t>(width) * components;
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>((i % stride) * 3 + (i / stride) * 5);
    return MakeJpeg(jpeg, pixels);
}

} // namespace fixtures
