/*
 * Builds a TIFF page, copies it with CopyPageRaw into a file of its own and compares the two.
 * CopyToNewFile does the opening, copying and closing, after which ReadContent and PrintedTags
 * open both files afresh, so the comparison sees what reached the disk. CopyCases supplies pages
 * in many compressions and layouts, while the later tests build damaged or odd files byte by byte.
 * A result of 1 means the page was copied, 0 that its data couldn't be read whole, and -1 comes
 * from the helper when a file or directory couldn't be opened.
 */
#include "engine/RawPageCopy.h"
#include "engine/TiffOpenW.h"

#include "tests/support/TiffFixtures.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <sstream>

using fixtures::RawTiffBuilder;
using fixtures::TempFolder;
using fixtures::TiffPage;

namespace {

// Raw-copies directory `directory` of source into a new one-page file and writes its directory.
int CopyToNewFile(const std::wstring& source, int directory, const std::wstring& target, const char* mode = "wl") {
    // The damaged files used below would otherwise make libtiff report errors through its global
    // handlers.
    DisableTiffMessages();
    TIFF* in = TIFFOpenW(source.c_str(), "r");
    if (!in)
        return -1;
    TIFF* out = TIFFOpenW(target.c_str(), mode);
    // Past this point the source is known to be open, but the output may not be, so only the
    // output needs a null test on the way out.
    if (!out || !TIFFSetDirectory(in, static_cast<uint16_t>(directory))) {
        TIFFClose(in);
        if (out)
            TIFFClose(out);
        return -1;
    }
    // Handed to CopyPageRaw as working memory for the page's data; it has to outlive the call.
    TiffBuffer buffer;
    int result = CopyPageRaw(in, out, buffer);
    // The directory is written even after a result of 0, so that a test can open the output and
    // look at what a failed copy left there.
    TIFFWriteDirectory(out);
    TIFFClose(out);
    TIFFClose(in);
    return result;
}

// libtiff's printout of a directory without its first line (which names the
// directory's offset) and without the lines the copy leaves out on purpose.
std::string PrintedTags(const std::wstring& path, int directory, const TempFolder& temp) {
    // Two pages with the same listed tags give the same text, which lets one comparison cover many
    // tags of different types.
    TIFF* tif = fixtures::OpenWithLibtiff(path, "r");
    if (!tif)
        return "<no file>";
    TIFFSetDirectory(tif, static_cast<uint16_t>(directory));
    std::wstring textPath = temp.Path(L"print.txt");
    // TIFFPrintDirectory writes to a FILE only, so the text goes through a temporary file. Each
    // call overwrites the last one's, and it must be closed before it is read back.
    FILE* text = _wfopen(textPath.c_str(), L"w");
    if (!text) {
        TIFFClose(tif);
        return "<no printout file>";
    }
    // Flags of 0 leave out the list of strip offsets, which would differ between source and copy
    // even when the copy is right.
    TIFFPrintDirectory(tif, text, 0);
    fclose(text);
    TIFFClose(tif);
    std::vector<uint8_t> bytes = fixtures::ReadFileBytes(textPath);
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    std::string line, kept;
    std::getline(lines, line);
    while (std::getline(lines, line))
        if (line.find("Page Number") == std::string::npos)
            kept += line + "\n";
    return kept;
}

// What must survive a copy. raw holds the stored bytes and pixels the decoded ones: equal raw data
// with different pixels points to a tag the decoder needs, such as Predictor, having been lost.
struct PageContent {
    std::vector<uint8_t> raw;
    std::vector<uint8_t> pixels;
    bool tiled = false;
    uint32_t units = 0;
    uint32_t rowsPerStrip = 0;
    uint32_t tileWidth = 0;
};

// Returns an empty PageContent if the file can't be opened. Two empty results would compare equal,
// so a caller has to check that the source gave pixels.
PageContent ReadContent(const std::wstring& path, int directory) {
    PageContent content;
    TIFF* tif = fixtures::OpenWithLibtiff(path, "r");
    if (!tif)
        return content;
    TIFFSetDirectory(tif, static_cast<uint16_t>(directory));
    content.raw = fixtures::RawPageBytes(tif);
    content.pixels = fixtures::DecodePage(tif);
    content.tiled = TIFFIsTiled(tif);
    // With planes stored separately this counts the strips or tiles of all planes together.
    content.units = content.tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    // TIFFGetField leaves its target alone when the tag is missing, so tileWidth stays 0 for a
    // page in strips.
    TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &content.rowsPerStrip);
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &content.tileWidth);
    TIFFClose(tif);
    return content;
}

// Gives every text tag a different value, so a value copied under the wrong tag shows in the
// printout.
void SetTextTags(TIFF* tif) {
    TIFFSetField(tif, TIFFTAG_ARTIST, "artist");
    TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, "description");
    TIFFSetField(tif, TIFFTAG_MAKE, "make");
    TIFFSetField(tif, TIFFTAG_MODEL, "model");
    TIFFSetField(tif, TIFFTAG_SOFTWARE, "software");
    TIFFSetField(tif, TIFFTAG_DATETIME, "2024:01:02 03:04:05");
    TIFFSetField(tif, TIFFTAG_HOSTCOMPUTER, "host");
    TIFFSetField(tif, TIFFTAG_PAGENAME, "page name");
    TIFFSetField(tif, TIFFTAG_DOCUMENTNAME, "document");
    TIFFSetField(tif, TIFFTAG_TARGETPRINTER, "printer");
}

// One page to copy. mode is used for both the source and the copy: raw data isn't byte-swapped on
// the way, so a copy in the other byte order would misread samples wider than 8 bits.
struct CopyCase {
    const char* name;
    TiffPage page;
    const char* mode;
};

std::vector<CopyCase> CopyCases() {
    std::vector<CopyCase> cases;
    // tweak runs at once on a page with default settings, so a case names only what differs. The
    // extraTags callback it may set runs later, when the file is written.
    auto add = [&](const char* name, const char* mode, auto tweak) {
        TiffPage page;
        tweak(page);
        cases.push_back({name, page, mode});
    };
    add("uncompressed grey strips with text and position tags", "wl", [](TiffPage& p) {
        // A strip height of 7 makes it unlikely that a copy falling back on a default would match
        // by chance.
        p.rowsPerStrip = 7;
        p.extraTags = [](TIFF* tif) {
            SetTextTags(tif);
            TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            // The copy drops PageNumber on purpose, and PrintedTags filters its line from both
            // printouts, so the tag may be present here without causing a difference.
            TIFFSetField(tif, TIFFTAG_PAGENUMBER, 1, 2);
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0f);
            // Fractions such as 150.5, 2.25 and 12.5 have exact binary values, so a difference in
            // the printout can't come from rounding a decimal.
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, 150.5f);
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
            TIFFSetField(tif, TIFFTAG_XPOSITION, 1.5f);
            TIFFSetField(tif, TIFFTAG_YPOSITION, 2.25f);
            TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_BOTLEFT);
            TIFFSetField(tif, TIFFTAG_MINSAMPLEVALUE, 3);
            TIFFSetField(tif, TIFFTAG_MAXSAMPLEVALUE, 250);
            TIFFSetField(tif, TIFFTAG_THRESHHOLDING, THRESHHOLD_HALFTONE);
            TIFFSetField(tif, TIFFTAG_STONITS, 12.5);
        };
    });
    add("LZW RGB with predictor and chromaticities", "wl", [](TiffPage& p) {
        p.samplesPerPixel = 3;
        p.photometric = PHOTOMETRIC_RGB;
        p.compression = COMPRESSION_LZW;
        p.rowsPerStrip = 8;
        p.extraTags = [](TIFF* tif) {
            // Predictor belongs to the codec: libtiff knows the tag only after Compression has
            // been set to a scheme that uses it. The copy must carry it too, since without it the
            // LZW data would decode to differences between neighbouring pixels rather than to the
            // pixels.
            TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
            float white[2] = {0.3127f, 0.329f};
            float primaries[6] = {0.64f, 0.33f, 0.3f, 0.6f, 0.15f, 0.06f};
            float refBlackWhite[6] = {0, 255, 0, 255, 0, 255};
            TIFFSetField(tif, TIFFTAG_WHITEPOINT, white);
            TIFFSetField(tif, TIFFTAG_PRIMARYCHROMATICITIES, primaries);
            TIFFSetField(tif, TIFFTAG_REFERENCEBLACKWHITE, refBlackWhite);
        };
    });
    add("PackBits bilevel min-is-white", "wl", [](TiffPage& p) {
        p.bitsPerSample = 1;
        p.photometric = PHOTOMETRIC_MINISWHITE;
        p.compression = COMPRESSION_PACKBITS;
        p.rowsPerStrip = 10;
        p.extraTags = [](TIFF* tif) {
            // With this fill order the bits of each stored byte are reversed, 0x01 being stored as
            // 0x80. The bytes are copied as they are, so the copy needs the same FillOrder to
            // decode them.
            TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
            TIFFSetField(tif, TIFFTAG_HALFTONEHINTS, 10, 200);
        };
    });
    // The data of a tiled page is read and written tile by tile, and the copy must have tile
    // dimensions in place of RowsPerStrip.
    add("Deflate grey tiles", "wl", [](TiffPage& p) {
        p.compression = COMPRESSION_ADOBE_DEFLATE;
        p.tileWidth = 16;
        p.tileLength = 16;
        p.extraTags = [](TIFF* tif) {
            TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
            TIFFSetField(tif, TIFFTAG_IMAGEDEPTH, 1);
            TIFFSetField(tif, TIFFTAG_TILEDEPTH, 1);
        };
    });
    add("CCITT Group 3 with fax tags", "wl", [](TiffPage& p) {
        p.width = 64;
        p.bitsPerSample = 1;
        p.photometric = PHOTOMETRIC_MINISWHITE;
        p.compression = COMPRESSION_CCITTFAX3;
        p.rowsPerStrip = 10;
        p.extraTags = [](TIFF* tif) {
            // These options say how the Group 3 data was encoded, here in two dimensions and with
            // fill bits, so a decoder needs them as much as the data. The fax tags after them only
            // describe the transmission.
            TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS);
            TIFFSetField(tif, TIFFTAG_BADFAXLINES, 3);
            TIFFSetField(tif, TIFFTAG_CLEANFAXDATA, CLEANFAXDATA_REGENERATED);
            TIFFSetField(tif, TIFFTAG_CONSECUTIVEBADFAXLINES, 2);
            TIFFSetField(tif, TIFFTAG_FAXRECVPARAMS, 0x1234);
            TIFFSetField(tif, TIFFTAG_FAXRECVTIME, 77);
            TIFFSetField(tif, TIFFTAG_FAXSUBADDRESS, "1234#5");
        };
    });
    // The mode asks for a big-endian file, so the tag values are stored in the other order while
    // the Group 4 data is a plain run of bytes.
    add("CCITT Group 4 big-endian", "wb", [](TiffPage& p) {
        p.width = 64;
        p.bitsPerSample = 1;
        p.photometric = PHOTOMETRIC_MINISWHITE;
        p.compression = COMPRESSION_CCITTFAX4;
        p.extraTags = [](TIFF* tif) { TIFFSetField(tif, TIFFTAG_GROUP4OPTIONS, 0); };
    });
    add("JPEG YCbCr strips", "wl", [](TiffPage& p) {
        p.width = 48;
        p.length = 32;
        p.samplesPerPixel = 3;
        p.photometric = PHOTOMETRIC_YCBCR;
        p.compression = COMPRESSION_JPEG;
        // With 2 by 2 subsampling a JPEG block row covers 16 image rows, and the strip height has
        // to be a multiple of that. The 32 rows then make two strips.
        p.rowsPerStrip = 16;
        p.extraTags = [](TIFF* tif) {
            // A setting for libtiff's codec, not a tag in the file: the writer hands over RGB
            // pixels and the codec converts them to YCbCr.
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
            TIFFSetField(tif, TIFFTAG_YCBCRPOSITIONING, YCBCRPOSITION_CENTERED);
            float coefficients[3] = {0.299f, 0.587f, 0.114f};
            TIFFSetField(tif, TIFFTAG_YCBCRCOEFFICIENTS, coefficients);
            float refBlackWhite[6] = {0, 255, 128, 255, 128, 255};
            TIFFSetField(tif, TIFFTAG_REFERENCEBLACKWHITE, refBlackWhite);
        };
    });
    add("JPEG grey tiles big-endian", "wb", [](TiffPage& p) {
        p.compression = COMPRESSION_JPEG;
        p.tileWidth = 16;
        p.tileLength = 16;
    });
    // A palette page means nothing without its ColorMap, which TIFFSetField takes as three
    // separate arrays, one per colour.
    add("LZW palette", "wl", [](TiffPage& p) {
        p.photometric = PHOTOMETRIC_PALETTE;
        p.compression = COMPRESSION_LZW;
        p.extraTags = [](TIFF* tif) {
            static uint16_t red[256], green[256], blue[256];
            for (int i = 0; i < 256; ++i) {
                // ColorMap values are 16 bits wide; 255 * 257 = 65535, so this ramp covers the
                // full range.
                red[i] = static_cast<uint16_t>(i * 257);
                green[i] = static_cast<uint16_t>((255 - i) * 257);
                blue[i] = static_cast<uint16_t>(i * 100);
            }
            TIFFSetField(tif, TIFFTAG_COLORMAP, red, green, blue);
        };
    });
    add("RGBA with unassociated alpha", "wl", [](TiffPage& p) {
        p.samplesPerPixel = 4;
        p.photometric = PHOTOMETRIC_RGB;
        p.rowsPerStrip = 5;
        p.extraTags = [](TIFF* tif) {
            // RGB accounts for three of the four samples. ExtraSamples says what the fourth one
            // is, here alpha that hasn't been multiplied into the colours.
            uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
        };
    });
    add("CMYK with ink set and dot range", "wl", [](TiffPage& p) {
        p.samplesPerPixel = 4;
        p.photometric = PHOTOMETRIC_SEPARATED;
        p.compression = COMPRESSION_PACKBITS;
        p.extraTags = [](TIFF* tif) {
            TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
            // DotRange is set from two separate values, the ink levels for 0 and 100 percent, not
            // from an array.
            TIFFSetField(tif, TIFFTAG_DOTRANGE, 5, 250);
        };
    });
    add("32-bit float samples", "wl", [](TiffPage& p) {
        p.bitsPerSample = 32;
        p.compression = COMPRESSION_ADOBE_DEFLATE;
        p.rowsPerStrip = 4;
        p.extraTags = [](TIFF* tif) {
            // SampleFormat is what tells a reader that the 32 bits are a float and not an integer.
            // The sample limits are passed as doubles.
            TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
            TIFFSetField(tif, TIFFTAG_SMINSAMPLEVALUE, -1.5);
            TIFFSetField(tif, TIFFTAG_SMAXSAMPLEVALUE, 2.5);
        };
    });
    add("LZW RGB planes stored separately", "wl", [](TiffPage& p) {
        p.samplesPerPixel = 3;
        p.photometric = PHOTOMETRIC_RGB;
        p.compression = COMPRESSION_LZW;
        // Each plane has strips of its own, so the copy has to go through three times as many as
        // the image height suggests.
        p.planar = PLANARCONFIG_SEPARATE;
        p.rowsPerStrip = 8;
    });
    // Samples of two bytes show whether byte order is handled: the copy is big-endian as well, so
    // the unchanged bytes keep their meaning.
    add("16-bit grey big-endian", "wb", [](TiffPage& p) {
        p.bitsPerSample = 16;
        p.rowsPerStrip = 3;
    });
    return cases;
}

} // namespace

TEST(RawPageCopy, CopiedPagesKeepPixelsDataAndListedTags) {
    TempFolder temp;
    for (const CopyCase& c : CopyCases()) {
        SCOPED_TRACE(c.name);
        std::wstring source = temp.Path(L"source.tif");
        std::wstring copy = temp.Path(L"copy.tif");
        // A default page comes first so that the page under test is directory 1. A copy that
        // ignored the chosen directory would take directory 0 and differ from the source.
        ASSERT_TRUE(fixtures::WriteTiff(source, {TiffPage{}, c.page}, c.mode));
        ASSERT_EQ(CopyToNewFile(source, 1, copy, c.mode), 1);

        PageContent before = ReadContent(source, 1);
        PageContent after = ReadContent(copy, 0);
        // Guards the comparisons below, which would also pass if neither file could be read.
        ASSERT_FALSE(before.pixels.empty());
        EXPECT_EQ(after.pixels, before.pixels);
        EXPECT_EQ(after.raw, before.raw);
        EXPECT_EQ(after.tiled, before.tiled);
        EXPECT_EQ(after.units, before.units);
        EXPECT_EQ(after.rowsPerStrip, before.rowsPerStrip);
        EXPECT_EQ(after.tileWidth, before.tileWidth);
        EXPECT_EQ(PrintedTags(copy, 0, temp), PrintedTags(source, 1, temp));
    }
}

// Only the tags that CopyPageRaw lists reach the copy. The tag numbers are read from the bytes of
// the files, which shows whether an entry is there regardless of its value.
TEST(RawPageCopy, PageNumberAndUnlistedTagsAreLeftOut) {
    TempFolder temp;
    std::wstring source = temp.Path(L"source.tif");
    std::wstring copy = temp.Path(L"copy.tif");
    TiffPage page;
    page.extraTags = [](TIFF* tif) {
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, 0, 1);
        TIFFSetField(tif, TIFFTAG_COPYRIGHT, "copyright");
        static const uint8_t profile[16] = {1, 2, 3};
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, 16, profile);
        TIFFSetField(tif, TIFFTAG_MAKE, "make");
    };
    ASSERT_TRUE(fixtures::WriteTiff(source, {page}));
    ASSERT_EQ(CopyToNewFile(source, 0, copy), 1);
    std::vector<uint16_t> sourceTags = fixtures::DirectoryTags(fixtures::ReadFileBytes(source), 0);
    std::vector<uint16_t> copyTags = fixtures::DirectoryTags(fixtures::ReadFileBytes(copy), 0);
    auto has = [](const std::vector<uint16_t>& tags, uint16_t tag) {
        return std::find(tags.begin(), tags.end(), tag) != tags.end();
    };
    for (uint16_t tag : {TIFFTAG_PAGENUMBER, TIFFTAG_COPYRIGHT, TIFFTAG_ICCPROFILE}) {
        // The source must really hold the tag, or its absence from the copy would prove nothing.
        EXPECT_TRUE(has(sourceTags, tag)) << tag;
        EXPECT_FALSE(has(copyTags, tag)) << tag;
    }
    // Make is on the list, so its arrival shows that the tags above were left out one by one and
    // not because copying tags failed altogether.
    EXPECT_TRUE(has(copyTags, TIFFTAG_MAKE));
}

// The strips of such a page rely on quantization and Huffman tables kept once in the JPEGTables
// tag. libtiff's printout gives only their size, so the bytes are compared here.
TEST(RawPageCopy, JpegTablesAreCopiedByteForByte) {
    TempFolder temp;
    std::wstring source = temp.Path(L"source.tif");
    std::wstring copy = temp.Path(L"copy.tif");
    TiffPage page;
    page.compression = COMPRESSION_JPEG;
    page.rowsPerStrip = 8;
    ASSERT_TRUE(fixtures::WriteTiff(source, {page}));
    ASSERT_EQ(CopyToNewFile(source, 0, copy), 1);
    auto tables = [](const std::wstring& path) {
        TIFF* tif = fixtures::OpenWithLibtiff(path, "r");
        uint32_t count = 0;
        uint8_t* data = nullptr;
        std::vector<uint8_t> bytes;
        // libtiff hands out a pointer into its own memory, valid until the file is closed, so the
        // bytes are copied out first.
        if (tif && TIFFGetField(tif, TIFFTAG_JPEGTABLES, &count, &data))
            bytes.assign(data, data + count);
        if (tif)
            TIFFClose(tif);
        return bytes;
    };
    std::vector<uint8_t> before = tables(source);
    // A tables stream without any tables is just its start and end markers, 2 bytes each. More
    // than 4 bytes means there is something to compare.
    ASSERT_GT(before.size(), 4u);
    EXPECT_EQ(tables(copy), before);
}

// PackBits adds a length byte to every run of up to 128 literal bytes. A random row of 300
// one-byte pixels takes at least 3 runs and so 303 bytes, which makes a strip of 10 rows 3030
// bytes instead of 3000. A buffer sized by the decoded strip would cut it short.
TEST(RawPageCopy, IncompressibleStripLargerThanItsDecodedSizeIsCopiedWhole) {
    TempFolder temp;
    std::wstring source = temp.Path(L"source.tif");
    std::wstring copy = temp.Path(L"copy.tif");
    TiffPage page;
    page.width = 300;
    page.length = 20;
    page.compression = COMPRESSION_PACKBITS;
    page.rowsPerStrip = 10;
    page.randomData = true;
    ASSERT_TRUE(fixtures::WriteTiff(source, {page}));
    TIFF* in = fixtures::OpenWithLibtiff(source, "r");
    ASSERT_NE(in, nullptr);
    // Makes sure the random data really has this property, or the test would pass without trying
    // the case.
    ASSERT_GT(TIFFGetStrileByteCount(in, 1), static_cast<uint64_t>(TIFFStripSize(in)));
    TIFFClose(in);

    ASSERT_EQ(CopyToNewFile(source, 0, copy), 1);
    PageContent before = ReadContent(source, 0);
    PageContent after = ReadContent(copy, 0);
    EXPECT_EQ(after.raw, before.raw);
    EXPECT_EQ(after.pixels, before.pixels);
}

namespace {

// Four uncompressed strips of 2 rows by 8 pixels, with a chosen strip damaged.
std::vector<uint8_t> FourStripFile(int damaged, uint32_t badOffset, uint32_t badCount) {
    RawTiffBuilder b;
    std::vector<uint32_t> offsets, counts;
    for (int s = 0; s < 4; ++s) {
        // The strips are filled with 0, 40, 80 and 120, so each can be recognised in the output by
        // its bytes.
        offsets.push_back(b.AddData(std::vector<uint8_t>(16, static_cast<uint8_t>(s * 40))));
        counts.push_back(16);
    }
    // A damaged value of -1 leaves all strips intact, and a 0 for badOffset or badCount keeps the
    // good value, so a caller can damage one of the two alone.
    if (damaged >= 0) {
        if (badOffset)
            offsets[damaged] = badOffset;
        if (badCount)
            counts[damaged] = badCount;
    }
    b.AddDirectory();
    b.AddLong(TIFFTAG_IMAGEWIDTH, {8});
    b.AddLong(TIFFTAG_IMAGELENGTH, {8});
    b.AddShort(TIFFTAG_BITSPERSAMPLE, {8});
    b.AddShort(TIFFTAG_PHOTOMETRIC, {PHOTOMETRIC_MINISBLACK});
    b.AddLong(TIFFTAG_STRIPOFFSETS, offsets);
    b.AddLong(TIFFTAG_ROWSPERSTRIP, {2});
    b.AddLong(TIFFTAG_STRIPBYTECOUNTS, counts);
    return b.Build();
}

} // namespace

// Every strip is looked at before the first is copied: a page whose data cannot be read whole
// leaves none of it in the output.
TEST(RawPageCopy, UnreadableStripLeavesNoStripCopied) {
    // A 0 in offset or count means that this value isn't damaged.
    struct Case {
        const char* name;
        uint32_t offset;
        uint32_t count;
    } cases[] = {
        {"strip data past the end of the file", 0x7FFFFF00u, 0},
        {"strip data running past the end", 0, 0x7FFF},
        {"absurd byte count", 0, 0xFFFFFFF0u},
    };
    TempFolder temp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring source = temp.Path(L"damaged.tif");
        std::wstring copy = temp.Path(L"copy.tif");
        // Strip 2 is the damaged one, so two good strips come before it. A copy that worked strip
        // by strip would have written both by the time it failed.
        ASSERT_TRUE(fixtures::WriteFileBytes(source, FourStripFile(2, c.offset, c.count)));
        EXPECT_EQ(CopyToNewFile(source, 0, copy), 0);
        std::vector<uint8_t> bytes = fixtures::ReadFileBytes(copy);
        // Looks for strip 1, the 16 bytes of 40. The zeros of strip 0 would be a poor sign, since
        // zero bytes may well occur elsewhere in a TIFF file.
        const std::vector<uint8_t> secondStrip(16, 40);
        EXPECT_EQ(std::search(bytes.begin(), bytes.end(), secondStrip.begin(), secondStrip.end()), bytes.end());
    }
}

// The same file without damage gives 1, so the zeros in the test above come from the damaged strip
// and not from the way the file is built.
TEST(RawPageCopy, UntouchedFourStripFileCopiesWhole) {
    TempFolder temp;
    std::wstring source = temp.Path(L"four.tif");
    std::wstring copy = temp.Path(L"copy.tif");
    ASSERT_TRUE(fixtures::WriteFileBytes(source, FourStripFile(-1, 0, 0)));
    ASSERT_EQ(CopyToNewFile(source, 0, copy), 1);
    EXPECT_EQ(ReadContent(copy, 0).pixels, ReadContent(source, 0).pixels);
}

// The strip holds a complete JPEG stream, and the JPEG tags of the source point at that same
// stream by file offset. Such an offset would be wrong in the copy, where the data lies elsewhere,
// so the tags stay behind and the strip alone has to be enough to decode the page.
TEST(RawPageCopy, OldStyleJpegPageArrivesWithoutItsJpegTags) {
    std::vector<uint8_t> stream = fixtures::MakeJpegStream(16, 16, 1);
    RawTiffBuilder b;
    uint32_t offset = b.AddData(stream);
    b.AddDirectory();
    b.AddLong(TIFFTAG_IMAGEWIDTH, {16});
    b.AddLong(TIFFTAG_IMAGELENGTH, {16});
    b.AddShort(TIFFTAG_BITSPERSAMPLE, {8});
    b.AddShort(TIFFTAG_COMPRESSION, {COMPRESSION_OJPEG});
    b.AddShort(TIFFTAG_PHOTOMETRIC, {PHOTOMETRIC_MINISBLACK});
    b.AddLong(TIFFTAG_STRIPOFFSETS, {offset});
    b.AddLong(TIFFTAG_ROWSPERSTRIP, {16});
    b.AddLong(TIFFTAG_STRIPBYTECOUNTS, {static_cast<uint32_t>(stream.size())});
    b.AddShort(TIFFTAG_JPEGPROC, {JPEGPROC_BASELINE});
    b.AddLong(TIFFTAG_JPEGIFOFFSET, {offset});
    b.AddLong(TIFFTAG_JPEGIFBYTECOUNT, {static_cast<uint32_t>(stream.size())});
    TempFolder temp;
    std::wstring source = temp.Path(L"ojpeg.tif");
    std::wstring copy = temp.Path(L"copy.tif");
    ASSERT_TRUE(fixtures::WriteFileBytes(source, b.Build()));
    ASSERT_EQ(CopyToNewFile(source, 0, copy), 1);

    std::vector<uint16_t> tags = fixtures::DirectoryTags(fixtures::ReadFileBytes(copy), 0);
    ASSERT_FALSE(tags.empty());
    // The range 512 to 521 spans the tags of old-style JPEG, from JPEGProc to JPEGACTables.
    for (uint16_t tag = 512; tag <= 521; ++tag)
        EXPECT_EQ(std::find(tags.begin(), tags.end(), tag), tags.end()) << tag;
    // Compression has to be kept, since without it a reader would take the stream for uncompressed
    // pixels.
    EXPECT_NE(std::find(tags.begin(), tags.end(), TIFFTAG_COMPRESSION), tags.end());
    // libtiff 4 has no raw reads of old-style JPEG data: look at the file itself.
    TIFF* out = fixtures::OpenWithLibtiff(copy, "r");
    ASSERT_NE(out, nullptr);
    uint64_t at = TIFFGetStrileOffset(out, 0);
    uint64_t count = TIFFGetStrileByteCount(out, 0);
    TIFF* in = fixtures::OpenWithLibtiff(source, "r");
    ASSERT_NE(in, nullptr);
    std::vector<uint32_t> sourcePixels = fixtures::ReadRgba(in);
    EXPECT_FALSE(sourcePixels.empty());
    // Decoding gives the same picture from both files, although the copy has lost its JPEG tags.
    EXPECT_EQ(fixtures::ReadRgba(out), sourcePixels);
    TIFFClose(in);
    TIFFClose(out);
    std::vector<uint8_t> bytes = fixtures::ReadFileBytes(copy);
    ASSERT_EQ(count, stream.size());
    // Checked before the iterators below are formed, as a range beyond the end of the vector would
    // be undefined behaviour.
    ASSERT_LE(at + count, bytes.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + count), stream);
}

// The data goes across as it is, so a page whose compression libtiff can't decode, or whose data
// is broken, can still be copied. Only the stored bytes and the Compression tag are compared, as
// there are no pixels to be had.
TEST(RawPageCopy, StripsAreCopiedWithoutDecoding) {
    // Bytes that no decoder would accept, under a known and an unconfigured scheme.
    for (uint16_t compression : {uint16_t(COMPRESSION_LZW), uint16_t(34712)}) {
        SCOPED_TRACE(compression);
        // The 50 bytes fall from 255 to 108 in steps of 3 and are all different, so a shifted or
        // shortened copy can't match.
        std::vector<uint8_t> garbage(50);
        for (size_t i = 0; i < garbage.size(); ++i)
            garbage[i] = static_cast<uint8_t>(0xFF - i * 3);
        RawTiffBuilder b;
        uint32_t offset = b.AddData(garbage);
        b.AddDirectory();
        b.AddLong(TIFFTAG_IMAGEWIDTH, {8});
        b.AddLong(TIFFTAG_IMAGELENGTH, {8});
        b.AddShort(TIFFTAG_BITSPERSAMPLE, {8});
        b.AddShort(TIFFTAG_COMPRESSION, {compression});
        b.AddShort(TIFFTAG_PHOTOMETRIC, {PHOTOMETRIC_MINISBLACK});
        b.AddLong(TIFFTAG_STRIPOFFSETS, {offset});
        b.AddLong(TIFFTAG_ROWSPERSTRIP, {8});
        b.AddLong(TIFFTAG_STRIPBYTECOUNTS, {static_cast<uint32_t>(garbage.size())});
        TempFolder temp;
        std::wstring source = temp.Path(L"garbage.tif");
        std::wstring copy = temp.Path(L"copy.tif");
        ASSERT_TRUE(fixtures::WriteFileBytes(source, b.Build()));
        ASSERT_EQ(CopyToNewFile(source, 0, copy), 1);
        TIFF* out = fixtures::OpenWithLibtiff(copy, "r");
        ASSERT_NE(out, nullptr);
        uint16_t copied = 0;
        EXPECT_TRUE(TIFFGetField(out, TIFFTAG_COMPRESSION, &copied));
        EXPECT_EQ(copied, compression);
        EXPECT_EQ(fixtures::RawPageBytes(out), garbage);
        TIFFClose(out);
    }
}

// The size of a copied strip comes from its stored byte count and not from the image dimensions,
// so a width of 0xFFFFFFF0 with an intact strip of 64 bytes copies normally. One row per strip
// with a length of 0xFFFFFFF0 claims that many strips while the file lists one.
TEST(RawPageCopy, AbsurdTagValuesGiveZeroOrACopy) {
    struct Case {
        const char* name;
        uint32_t width, length, rowsPerStrip, byteCount;
        // In these cases -1 means that the source didn't open, so CopyPageRaw was never reached.
        int expected; // -1: libtiff refuses the file
    } cases[] = {
        {"absurd width, intact strip", 0xFFFFFFF0u, 8, 8, 64, 1},
        {"huge length, one row per strip", 8, 0xFFFFFFF0u, 1, 64, -1},
        {"rows per strip 0", 8, 8, 0, 64, -1},
        {"byte count 0, which libtiff estimates", 8, 8, 8, 0, 1},
    };
    TempFolder temp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawTiffBuilder b;
        uint32_t offset = b.AddData(std::vector<uint8_t>(64, 0x22));
        b.AddDirectory();
        b.AddLong(TIFFTAG_IMAGEWIDTH, {c.width});
        b.AddLong(TIFFTAG_IMAGELENGTH, {c.length});
        b.AddShort(TIFFTAG_BITSPERSAMPLE, {8});
        b.AddShort(TIFFTAG_COMPRESSION, {COMPRESSION_PACKBITS});
        b.AddShort(TIFFTAG_PHOTOMETRIC, {PHOTOMETRIC_MINISBLACK});
        b.AddLong(TIFFTAG_STRIPOFFSETS, {offset});
        b.AddLong(TIFFTAG_ROWSPERSTRIP, {c.rowsPerStrip});
        b.AddLong(TIFFTAG_STRIPBYTECOUNTS, {c.byteCount});
        std::wstring source = temp.Path(L"absurd.tif");
        std::wstring copy = temp.Path(L"copy.tif");
        ASSERT_TRUE(fixtures::WriteFileBytes(source, b.Build()));
        EXPECT_EQ(CopyToNewFile(source, 0, copy), c.expected);
    }
}
