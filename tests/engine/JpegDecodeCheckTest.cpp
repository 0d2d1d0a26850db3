/*
 * Builds small JPEG streams in memory, damages some of them in one place each, and checks that
 * IsDecodableJpegStream gives the expected verdict. The helpers locate a segment by its marker and
 * measure it from its length field, so a case can cut, overwrite or repeat exactly that part. One
 * loop runs the cases through both the check and ojpeg::Decode, which ties the expected value to a
 * real decode.
 */
#include "engine/JpegDecodeCheck.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/engine/JpegTestStreams.h"
#include "tests/engine/OjpegTestFiles.h"

namespace {

using Stream = std::vector<BYTE>;

Stream Base(bool progressive = false, int restartRows = 0) {
    JpegImage jpeg;
    jpeg.width = 48;
    jpeg.height = 32;
    jpeg.progressive = progressive;
    jpeg.restartRows = restartRows;
    return MakeJpeg(jpeg);
}

// The two marker bytes are not counted by the big-endian length behind them, but the length's own
// two bytes are: a stored 67 means 69 bytes to step over.
size_t SegmentLength(const Stream& s, size_t at) {
    return 2 + (s[at + 2] << 8 | s[at + 3]);
}

Stream WithoutSegment(Stream s, BYTE code) {
    const size_t at = FindMarker(s, code);
    s.erase(s.begin() + at, s.begin() + at + SegmentLength(s, at));
    return s;
}

// Offset of the first scan's coded data.
size_t ScanData(const Stream& s) {
    const size_t at = FindMarker(s, 0xDA);
    return at + SegmentLength(s, at);
}

} // namespace

// Each stream is judged as a decoder that reads it to its end judges it; a full decode with the
// JPEG library's defaults stands beside the check as that decoder.
TEST(JpegDecodeCheckTest, StreamsAreJudgedAsAFullDecodeJudgesThem) {
    struct Case {
        const char* name;
        std::function<Stream()> make;
        bool decodable;
    };
    const Case cases[] = {
        {"whole", [] { return Base(); }, true},
        {"restart markers", [] { return Base(false, 1); }, true},
        {"progressive", [] { return Base(true); }, true},
        {"bytes after the end",
         [] {
             Stream s = Base();
             s.insert(s.end(), {1, 2, 0xFF, 0xD8});
             return s;
         },
         true},
        {"cut in the coded data",
         [] {
             Stream s = Base();
             s.resize(ScanData(s) + 40);
             return s;
         },
         true},
        {"cut in the header",
         [] {
             Stream s = Base();
             s.resize(30);
             return s;
         },
         false},
        {"no quantisation tables", [] { return WithoutSegment(Base(), 0xDB); }, false},
        {"quantisation table of another id",
         [] {
             Stream s = Base();
             // The byte behind marker and length holds the table's precision and id, so 3 turns it
             // into an 8-bit table numbered 3.
             s[FindMarker(s, 0xDB) + 4] = 3;
             return s;
         },
         false},
        {"Huffman table with too many codes",
         [] {
             Stream s = Base();
             const size_t at = FindMarker(s, 0xC4);
             // Offset 5 passes the marker, the length and the class and id byte. Sixteen counts of
             // 255 claim 4080 codes, where a Huffman table may hold at most 256.
             for (int i = 0; i < 16; ++i)
                 s[at + 5 + i] = 0xFF;
             return s;
         },
         false},
        {"a second image in place of the end",
         [] {
             Stream s = Base();
             // Takes off the two-byte end marker, so the second image's start marker stands where
             // the end was expected.
             s.resize(s.size() - 2);
             Stream again = Base();
             s.insert(s.end(), again.begin(), again.end());
             return s;
         },
         false},
        {"a second scan behind the only one",
         [] {
             Stream s = Base();
             const size_t sos = FindMarker(s, 0xDA);
             Stream header(s.begin() + sos, s.begin() + ScanData(s));
             // Inserting two bytes before the end puts the repeated scan header behind the coded
             // data but still ahead of the end marker.
             s.insert(s.end() - 2, header.begin(), header.end());
             return s;
         },
         false},
    };
    for (const Case& c : cases) {
        const Stream stream = c.make();
        EXPECT_EQ(IsDecodableJpegStream(stream.data(), static_cast<UINT>(stream.size())), c.decodable) << c.name;
        EXPECT_EQ(ojpeg::Decode(stream).ok, c.decodable) << c.name << " (full decode)";
    }
    EXPECT_FALSE(IsDecodableJpegStream(nullptr, 0));
    const Stream base = Base();
    // A valid pointer with a length of 0 must be refused as well, without a byte being read as a
    // marker.
    EXPECT_FALSE(IsDecodableJpegStream(base.data(), 0));
}
