/*
 * Builds small JPEG streams in memory, some of them cut or altered, and checks what the header
 * reader reports or throws for them. Streams reach the reader as a plain buffer or through a
 * CFile, and the helpers gather its outputs, and on the CFile route also the exception's code and
 * text, into one struct that the tests compare. Outputs start from marker values, so a test can
 * tell a field the reader left alone from one it zeroed or filled. The last test examines the
 * exception class by itself.
 */
#include "engine/JpegHeaderReader.h"
#include "engine/JpegException.h"
#include "framework/File.h"
#include "framework/MemFile.h"
#include "tests/engine/JpegTestStreams.h"
#include "tests/support/TiffFixtures.h"

#include <gtest/gtest.h>

#include <psapi.h>

#include <jerror.h>

namespace {

// Stored densities are unsigned, so no stream can yield -1 and finding it afterwards means the
// reader did not write the field.
const float kUntouched = -1.0f;

// The -1 defaults matter: a buffer that is refused unread leaves them in place, while a stream
// that throws leaves kind and size at 0.
struct JpegInfo {
    int result = -1;
    int kind = -1;
    int width = -1;
    int height = -1;
    float xDpi = kUntouched;
    float yDpi = kUntouched;
};

// Catches nothing, so it suits streams that are expected to be readable; ReadFailure is for the
// others.
JpegInfo ReadInfo(const std::vector<BYTE>& stream) {
    JpegInfo info;
    info.result = ReadJpegInfoFromMemory(stream.data(), static_cast<UINT>(stream.size()), &info.kind, &info.width,
                                         &info.height, &info.xDpi, &info.yDpi);
    return info;
}

// The library's code and text of the exception that reading the stream throws; code -1 when none.
struct JpegFailure {
    int code = -1;
    std::wstring text;
    // Holds the outputs as they stood when the exception left the reader, so tests can check them
    // after a failure too.
    JpegInfo info;
};

// Only CJPEGException is caught. A file exception that got out of the reader would pass through
// here and fail the test.
JpegFailure ReadFailure(CFile* file) {
    JpegFailure failure;
    JpegInfo& info = failure.info;
    try {
        info.result = ReadJpegInfo(file, &info.kind, &info.width, &info.height, &info.xDpi, &info.yDpi);
    } catch (CJPEGException* e) {
        // Code and text are copied before Delete, which frees the exception together with its
        // message string.
        failure.code = e->m_nJpegCode;
        failure.text = static_cast<LPCWSTR>(e->m_strMessage);
        e->Delete();
    }
    return failure;
}

JpegFailure ReadFailure(const std::vector<BYTE>& stream) {
    // The file works directly on the vector's storage, which stays the caller's, hence the Detach
    // at the end. An empty vector is never attached, which leaves a file of length 0.
    CMemFile file;
    if (!stream.empty())
        file.Attach(const_cast<BYTE*>(stream.data()), static_cast<UINT>(stream.size()));
    JpegFailure failure = ReadFailure(&file);
    file.Detach();
    return failure;
}

// True when the reader returned 1 or threw CJPEGException; anything else fails the calling test.
bool ReadsOrThrows(const BYTE* data, size_t length) {
    int kind, width, height;
    float xDpi = 0, yDpi = 0;
    try {
        // A return of 0 counts as a failure here, so callers must pass at least 10 bytes: shorter
        // buffers are turned down with 0 and no exception.
        return ReadJpegInfoFromMemory(data, static_cast<UINT>(length), &kind, &width, &height, &xDpi, &yDpi) == 1;
    } catch (CJPEGException* e) {
        e->Delete();
        return true;
    }
}

struct HeaderCase {
    const char* name;
    JpegImage jpeg;
    int kind;
    float xDpi;
    float yDpi;
};

// JCS_UNKNOWN as the stored space leaves the choice to the encoder's default: RGB input is then
// stored as YCbCr, while grey and CMYK stay as they are.
JpegImage JpegImageOf(J_COLOR_SPACE input, J_COLOR_SPACE stored, bool jfif, UINT8 unit, UINT16 xDensity,
                      UINT16 yDensity) {
    JpegImage jpeg;
    jpeg.input = input;
    jpeg.stored = stored;
    jpeg.jfif = jfif;
    jpeg.densityUnit = unit;
    jpeg.xDensity = xDensity;
    jpeg.yDensity = yDensity;
    return jpeg;
}

std::vector<HeaderCase> HeaderCases() {
    // Unit 1 is dots per inch and passes through unchanged; unit 2 is dots per centimetre, so 118
    // becomes 118 * 2.54 = 299.72. Unit 0 gives only an aspect ratio and 3 is undefined, so both
    // must leave the densities untouched, as must a stream without a JFIF header.
    std::vector<HeaderCase> cases = {
        {"grey, 300 dpi", JpegImageOf(JCS_GRAYSCALE, JCS_UNKNOWN, true, 1, 300, 300), JPEG_KIND_GRAY, 300.0f, 300.0f},
        {"YCbCr, 118 dots/cm", JpegImageOf(JCS_RGB, JCS_UNKNOWN, true, 2, 118, 118), JPEG_KIND_COLOR, 299.72f, 299.72f},
        {"YCbCr, 72 x 144 dpi", JpegImageOf(JCS_RGB, JCS_UNKNOWN, true, 1, 72, 144), JPEG_KIND_COLOR, 72.0f, 144.0f},
        {"YCbCr, largest density", JpegImageOf(JCS_RGB, JCS_UNKNOWN, true, 1, 65535, 65535), JPEG_KIND_COLOR, 65535.0f,
         65535.0f},
        {"YCbCr, aspect ratio only", JpegImageOf(JCS_RGB, JCS_UNKNOWN, true, 0, 300, 300), JPEG_KIND_COLOR, kUntouched,
         kUntouched},
        {"YCbCr, unknown unit 3", JpegImageOf(JCS_RGB, JCS_UNKNOWN, true, 3, 300, 300), JPEG_KIND_COLOR, kUntouched,
         kUntouched},
        {"RGB, Adobe", JpegImageOf(JCS_RGB, JCS_RGB, false, 0, 1, 1), JPEG_KIND_COLOR, kUntouched, kUntouched},
        {"CMYK, Adobe", JpegImageOf(JCS_CMYK, JCS_UNKNOWN, false, 0, 1, 1), JPEG_KIND_CMYK, kUntouched, kUntouched},
        {"YCCK, Adobe", JpegImageOf(JCS_CMYK, JCS_YCCK, false, 0, 1, 1), JPEG_KIND_CMYK, kUntouched, kUntouched},
        {"grey, no JFIF", JpegImageOf(JCS_GRAYSCALE, JCS_UNKNOWN, false, 0, 1, 1), JPEG_KIND_GRAY, kUntouched,
         kUntouched},
    };
    HeaderCase exifOnly = {"Exif only, larger than one input block", JpegImageOf(JCS_RGB, JCS_UNKNOWN, false, 0, 1, 1),
                           JPEG_KIND_COLOR, kUntouched, kUntouched};
    // The reader asks a file for 4096 bytes at a time, so a segment of 10000 cannot lie within one
    // block and has to be skipped across several.
    exifOnly.jpeg.exifBytes = 10000;
    cases.push_back(exifOnly);
    HeaderCase progressive = {"progressive YCbCr, 600 dpi", JpegImageOf(JCS_RGB, JCS_UNKNOWN, true, 1, 600, 600),
                              JPEG_KIND_COLOR, 600.0f, 600.0f};
    progressive.jpeg.progressive = true;
    cases.push_back(progressive);
    return cases;
}

TEST(JpegHeaderReader, ReportsKindSizeAndDensity) {
    int n = 0;
    for (const HeaderCase& c : HeaderCases()) {
        SCOPED_TRACE(c.name);
        JpegImage jpeg = c.jpeg;
        jpeg.width = 17 + n;
        // The increment belongs in this line, after the width has used n. The cases get 17 x 9, 18
        // x 11, 19 x 13 and so on, so width and height can't be swapped or carried over from the
        // previous case unnoticed.
        jpeg.height = 9 + 2 * n++;
        JpegInfo info = ReadInfo(MakeJpeg(jpeg));
        EXPECT_EQ(1, info.result);
        EXPECT_EQ(c.kind, info.kind);
        EXPECT_EQ(jpeg.width, info.width);
        EXPECT_EQ(jpeg.height, info.height);
        EXPECT_FLOAT_EQ(c.xDpi, info.xDpi);
        EXPECT_FLOAT_EQ(c.yDpi, info.yDpi);
    }
}

TEST(JpegHeaderReader, ReportsTheSubsamplingOfAThreeComponentFrame) {
    struct Case {
        const char* name;
        J_COLOR_SPACE input;
        int h, v; // the first component's factors, 0: the library's default
        // The pair expected from the reader. 0, 0 stands for no usable subsampling: one- and
        // four-component frames give it, and so do factors of 3 x 1.
        unsigned short horizontal, vertical;
    } cases[] = {
        {"4:2:0", JCS_RGB, 0, 0, 2, 2}, {"4:2:2", JCS_RGB, 2, 1, 2, 1}, {"4:4:4", JCS_RGB, 1, 1, 1, 1},
        {"4:4:0", JCS_RGB, 1, 2, 1, 2}, {"3 x 1", JCS_RGB, 3, 1, 0, 0}, {"grey", JCS_GRAYSCALE, 0, 0, 0, 0},
        {"CMYK", JCS_CMYK, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JpegImage jpeg = JpegImageOf(c.input, JCS_UNKNOWN, true, 0, 1, 1);
        jpeg.hSampling = c.h;
        jpeg.vSampling = c.v;
        std::vector<BYTE> stream = MakeJpeg(jpeg);
        int kind, width, height;
        float xDpi = 0, yDpi = 0;
        JpegSubsampling subsampling;
        // With 99 beforehand, the cases that expect 0, 0 pass only if the reader really writes the
        // zeros.
        subsampling.horizontal = subsampling.vertical = 99;
        ASSERT_EQ(1, ReadJpegInfoFromMemory(stream.data(), static_cast<UINT>(stream.size()), &kind, &width, &height,
                                            &xDpi, &yDpi, &subsampling));
        EXPECT_EQ(c.horizontal, subsampling.horizontal);
        EXPECT_EQ(c.vertical, subsampling.vertical);
    }
}

TEST(JpegHeaderReader, ShortOrMissingBufferIsNotRead) {
    std::vector<BYTE> stream = MakeJpeg(JpegImage());
    JpegInfo info;
    // The bytes are the start of a valid stream, so only the length of 9 can be the reason for the
    // refusal. The NULL buffer comes with a plausible length for the same purpose.
    EXPECT_EQ(0,
              ReadJpegInfoFromMemory(stream.data(), 9, &info.kind, &info.width, &info.height, &info.xDpi, &info.yDpi));
    EXPECT_EQ(0, ReadJpegInfoFromMemory(NULL, 100, &info.kind, &info.width, &info.height, &info.xDpi, &info.yDpi));
    EXPECT_EQ(-1, info.kind);
    EXPECT_EQ(-1, info.width);
    EXPECT_EQ(-1, info.height);
    EXPECT_EQ(kUntouched, info.xDpi);
    EXPECT_EQ(kUntouched, info.yDpi);
}

TEST(JpegHeaderReader, DataThatIsNotJpegThrowsTheLibrarysText) {
    // Ten bytes is the shortest length that gets as far as the library, one more than the length
    // refused in the previous test.
    std::vector<BYTE> text(reinterpret_cast<const BYTE*>("ABCDEFGHIJ"),
                           reinterpret_cast<const BYTE*>("ABCDEFGHIJ") + 10);
    JpegInfo info;
    // Kept outside the handler so that the checks can run after it; the exception must then be
    // deleted by hand once its last field has been read.
    CJPEGException* caught = NULL;
    try {
        ReadJpegInfoFromMemory(text.data(), 10, &info.kind, &info.width, &info.height, &info.xDpi, &info.yDpi);
    } catch (CJPEGException* e) {
        caught = e;
    }
    ASSERT_NE(nullptr, caught);
    EXPECT_TRUE(caught->IsKindOf(RUNTIME_CLASS(CException)));
    EXPECT_EQ(JERR_NO_SOI, caught->m_nJpegCode);
    // The library puts the first two bytes into its text: 'A' is 0x41 and 'B' is 0x42.
    EXPECT_STREQ(L"Not a JPEG file: starts with 0x41 0x42", caught->m_strMessage);
    caught->Delete();
    // Kind and size were set to 0 before the failure, whereas the density keeps the caller's
    // value.
    EXPECT_EQ(0, info.kind);
    EXPECT_EQ(0, info.width);
    EXPECT_EQ(0, info.height);
    EXPECT_EQ(kUntouched, info.xDpi);
    // The caller's buffer is still there and unchanged.
    EXPECT_EQ(0, memcmp(text.data(), "ABCDEFGHIJ", 10));
}

TEST(JpegHeaderReader, EmptyFileThrowsEmptyInputFile) {
    fixtures::TempFolder folder;
    std::wstring path = folder.Path(L"empty.jpg");
    ASSERT_TRUE(fixtures::WriteFileBytes(path, {}));
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone));
    JpegFailure failure = ReadFailure(&file);
    file.Close();
    EXPECT_EQ(42, failure.code);
    EXPECT_EQ(L"Empty input file", failure.text);
    EXPECT_EQ(0, failure.info.width);

    // The same code must come from a memory file with nothing attached as from the zero-length
    // file on disk.
    EXPECT_EQ(42, ReadFailure(std::vector<BYTE>()).code);
}

TEST(JpegHeaderReader, ReadsFileInBlocks) {
    JpegImage jpeg;
    jpeg.width = 300;
    jpeg.height = 200;
    jpeg.densityUnit = 1;
    jpeg.xDensity = jpeg.yDensity = 200;
    // The Exif data comes before the frame header, so the size is found only after more than four
    // blocks of 4096 bytes (16384) have been passed.
    jpeg.exifBytes = 20000;
    std::vector<BYTE> stream = MakeJpeg(jpeg);
    fixtures::TempFolder folder;
    std::wstring path = folder.Path(L"large.jpg");
    ASSERT_TRUE(fixtures::WriteFileBytes(path, stream));
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone));
    JpegFailure read = ReadFailure(&file);
    file.Close();
    EXPECT_EQ(-1, read.code);
    EXPECT_EQ(1, read.info.result);
    EXPECT_EQ(300, read.info.width);
    EXPECT_EQ(200, read.info.height);
    EXPECT_FLOAT_EQ(200.0f, read.info.xDpi);
}

// Serves the first `failAfter` bytes of a stream, then fails every read with a file exception, and
// records how many bytes each read asked for.
class FailingFile : public CFile {
public:
    // failAfter must not exceed the stream's length, since Read takes its limit from failAfter
    // alone. The stream is copied, so the caller's vector may change afterwards.
    FailingFile(const std::vector<BYTE>& stream, size_t failAfter) : m_stream(stream), m_failAfter(failAfter) {}

    UINT Read(void* lpBuf, UINT nCount) override {
        // Recorded before the failure check, so the request that throws is counted as well.
        m_requests.push_back(nCount);
        // The position never passes m_failAfter, so the subtraction cannot wrap. With a limit of
        // 4196 and requests of 4096, the calls return 4096, then 100, and the third one throws.
        size_t left = m_failAfter - m_position;
        if (left == 0)
            AfxThrowFileException(CFileException::hardIO, ERROR_READ_FAULT);
        UINT count = static_cast<UINT>(left < nCount ? left : nCount);
        memcpy(lpBuf, m_stream.data() + m_position, count);
        m_position += count;
        return count;
    }

    const std::vector<UINT>& Requests() const { return m_requests; }

private:
    std::vector<BYTE> m_stream;
    size_t m_failAfter;
    size_t m_position = 0;
    std::vector<UINT> m_requests;
};

// The input is fixed, so marker offsets found in one of these streams hold for another made with
// the same flag. The image is small enough to try a cut at every length.
std::vector<BYTE> NoisyStream(bool progressive) {
    JpegImage jpeg;
    jpeg.width = 64;
    jpeg.height = 48;
    jpeg.densityUnit = 1;
    jpeg.xDensity = jpeg.yDensity = 300;
    jpeg.progressive = progressive;
    jpeg.exifBytes = 300;
    return MakeJpeg(jpeg);
}

TEST(JpegHeaderReader, StreamCutInsideItsDataReportsTheHeader) {
    for (bool progressive : {false, true}) {
        std::vector<BYTE> stream = NoisyStream(progressive);
        size_t sos = FindMarker(stream, 0xDA);
        ASSERT_GT(sos, 0u);
        // Makes sure that the resize below shortens the stream instead of padding it. A baseline
        // scan header of three components takes 14 bytes, so a cut at 40 leaves 26 bytes of image
        // data.
        ASSERT_GT(stream.size(), sos + 100);
        stream.resize(sos + 40);
        JpegInfo info = ReadInfo(stream);
        EXPECT_EQ(1, info.result);
        EXPECT_EQ(64, info.width);
        EXPECT_EQ(48, info.height);
        EXPECT_FLOAT_EQ(300.0f, info.xDpi);
    }
}

TEST(JpegHeaderReader, FailingReadsEndTheData) {
    std::vector<BYTE> stream = NoisyStream(false);
    size_t sos = FindMarker(stream, 0xDA);

    // When the very first read throws, the reader must treat it like an empty file and not let the
    // file exception out.
    FailingFile failsAtOnce(stream, 0);
    EXPECT_EQ(JERR_INPUT_EMPTY, ReadFailure(&failsAtOnce).code);

    // 30 bytes past the marker lies beyond the 14-byte scan header, so the header is complete and
    // the failure must go unnoticed.
    FailingFile failsInTheData(stream, sos + 30);
    JpegFailure read = ReadFailure(&failsInTheData);
    EXPECT_EQ(-1, read.code);
    EXPECT_EQ(64, read.info.width);

    // Failing inside a long application segment: the rest of the segment is skipped over end-of-image
    // markers, after which the stream holds no image.
    JpegImage jpeg;
    jpeg.exifBytes = 10000;
    std::vector<BYTE> withExif = MakeJpeg(jpeg);
    // The first request is filled, the second gets the last 100 bytes and the third throws, hence
    // the check for at least three requests.
    FailingFile failsInTheSegment(withExif, 4096 + 100);
    EXPECT_EQ(JERR_NO_IMAGE, ReadFailure(&failsInTheSegment).code);
    ASSERT_GE(failsInTheSegment.Requests().size(), 3u);
    for (UINT request : failsInTheSegment.Requests())
        ASSERT_EQ(4096u, request);
}

TEST(JpegHeaderReader, StreamCutBeforeItsFirstScanThrows) {
    std::vector<BYTE> stream = NoisyStream(false);
    size_t sof = FindMarker(stream, 0xC0);
    ASSERT_GT(sof, 0u);
    // Ends just before the frame marker: tables and application data only, with neither a size nor
    // a scan.
    std::vector<BYTE> tablesOnly(stream.begin(), stream.begin() + sof);
    JpegFailure failure = ReadFailure(tablesOnly);
    EXPECT_EQ(JERR_NO_IMAGE, failure.code);
    EXPECT_EQ(L"JPEG datastream contains no image", failure.text);

    // 19 bytes are 2 for the marker, 2 for the length, 1 for the precision, 4 for the size, 1 for
    // the component count and 3 for each of the three components.
    std::vector<BYTE> frameOnly(stream.begin(), stream.begin() + sof + 19); // three components' frame header
    failure = ReadFailure(frameOnly);
    EXPECT_EQ(JERR_SOF_NO_SOS, failure.code);
    EXPECT_EQ(L"Invalid JPEG file structure: missing SOS marker", failure.text);
    // The frame header with its width was complete, yet the size stays 0: it is reported only when
    // the whole header has been read.
    EXPECT_EQ(0, failure.info.width);
}

TEST(JpegHeaderReader, EveryCutOfAStreamReadsOrThrows) {
    for (bool progressive : {false, true}) {
        std::vector<BYTE> stream = NoisyStream(progressive);
        // Starts at 10 because shorter lengths return 0, which ReadsOrThrows takes for a failure.
        // The last round reads the whole stream.
        for (size_t length = 10; length <= stream.size(); length++)
            ASSERT_TRUE(ReadsOrThrows(stream.data(), length)) << length;
    }
}

TEST(JpegHeaderReader, DamagedHeadersReadOrThrow) {
    std::vector<BYTE> original = NoisyStream(false);
    // The 14 bytes of the first scan's header are included, so the damage can fall anywhere from
    // the first segment to the end of that header.
    size_t headerEnd = FindMarker(original, 0xDA) + 14;
    // The fixed seed repeats the same damage on every run, so a round number printed by a failure
    // is enough to reproduce it.
    unsigned seed = 12345;
    for (int round = 0; round < 1500; round++) {
        std::vector<BYTE> stream = original;
        for (int k = 0; k < 1 + round % 4; k++) {
            seed = seed * 1103515245u + 12345u;
            // Offsets run from 2 to headerEnd - 1, which keeps the start-of-image marker whole.
            // The shift drops the generator's low bits, which repeat after short periods.
            size_t pos = 2 + (seed >> 8) % (headerEnd - 2);
            seed = seed * 1103515245u + 12345u;
            stream[pos] = static_cast<BYTE>(seed >> 16);
        }
        ASSERT_TRUE(ReadsOrThrows(stream.data(), stream.size())) << round;
    }
}

// The frame segment holds marker, length and precision in its first five bytes, then height before
// width, both high byte first: 65500 is written as FF DC. The offset must be that of a frame that
// was found, not FindMarker's 0.
void SetFrameSize(std::vector<BYTE>& stream, size_t sof, unsigned width, unsigned height) {
    stream[sof + 5] = static_cast<BYTE>(height >> 8);
    stream[sof + 6] = static_cast<BYTE>(height);
    stream[sof + 7] = static_cast<BYTE>(width >> 8);
    stream[sof + 8] = static_cast<BYTE>(width);
}

TEST(JpegHeaderReader, ZeroSizeThrowsAndHugeSizeIsOnlyReported) {
    std::vector<BYTE> baseline = NoisyStream(false);
    size_t sof = FindMarker(baseline, 0xC0);
    std::vector<BYTE> empty = baseline;
    SetFrameSize(empty, sof, 64, 0);
    EXPECT_EQ(JERR_EMPTY_IMAGE, ReadFailure(empty).code);

    // A frame of the largest size the library takes, whose data is cut short: reading the header
    // must neither allocate the image nor run through its scans. One pixel more is refused.
    for (bool progressive : {false, true}) {
        std::vector<BYTE> huge = NoisyStream(progressive);
        // Progressive frames carry the marker code C2 instead of C0. The offset is taken before
        // the stream is halved and stays valid because the cut is at the end.
        size_t frame = FindMarker(huge, progressive ? 0xC2 : 0xC0);
        ASSERT_GT(frame, 0u);
        huge.resize(huge.size() / 2);
        SetFrameSize(huge, frame, 65500, 65500);
        DWORD start = GetTickCount();
        JpegInfo info = ReadInfo(huge);
        // Decoded in full, the image would need 65500 * 65500 * 3 bytes, about 12.9 GB. The
        // unsigned subtraction also holds when the tick count wraps around.
        EXPECT_LT(GetTickCount() - start, 2000u);
        EXPECT_EQ(1, info.result);
        EXPECT_EQ(65500, info.width);
        EXPECT_EQ(65500, info.height);

        // The limit applies to each dimension by itself: 65501 x 8 is a tiny area and is still
        // refused.
        SetFrameSize(huge, frame, 65501, 8);
        JpegFailure failure = ReadFailure(huge);
        EXPECT_EQ(JERR_IMAGE_TOO_BIG, failure.code);
        EXPECT_EQ(L"Maximum supported image dimension is 65500 pixels", failure.text);
    }
}

SIZE_T CommittedBytes() {
    PROCESS_MEMORY_COUNTERS counters = {};
    // The size must be filled in before the call, which uses it to tell which form of the
    // structure it was given.
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PagefileUsage; // the commit charge; Wine leaves PrivateUsage at 0
}

TEST(JpegHeaderReader, FatalErrorInsideTheHeaderReachesTheCallerWithoutLeaking) {
    std::vector<BYTE> stream = NoisyStream(false);
    size_t sos = FindMarker(stream, 0xDA);
    // Offset 5 follows the marker, the length and the component count. 0x7F is the 127 in the
    // expected message.
    stream[sos + 5] = 0x7F; // the first component selector names no component of the frame
    JpegFailure failure = ReadFailure(stream);
    EXPECT_EQ(JERR_BAD_COMPONENT_ID, failure.code);
    EXPECT_EQ(L"Invalid component ID 127 in SOS", failure.text);
    EXPECT_EQ(0, failure.info.width);

    // Each reading takes the decompressor's pools and the input buffer: tens of kilobytes that a
    // reader that skipped the clean-up on the way out would leave behind every time.
    for (int i = 0; i < 200; i++)
        ReadFailure(stream);
    // Measured only after the 200 warm-up readings, so that one-time allocations and the heap's
    // first growth do not count as a loss.
    SIZE_T before = CommittedBytes();
    for (int i = 0; i < 3000; i++)
        ASSERT_EQ(JERR_BAD_COMPONENT_ID, ReadFailure(stream).code);
    SIZE_T after = CommittedBytes();
    // 8 MB over 3000 readings is about 2800 bytes each, far below the tens of kilobytes of one
    // lost decompressor.
    EXPECT_LT(after, before + 8 * 1024 * 1024);
}

TEST(JpegException, ClassAndMessage) {
    // This one lives on the stack, so Delete must not be called on it: with m_bAutoDelete set,
    // Delete frees the object.
    CJPEGException e(JERR_NO_SOI, "Not a JPEG file: starts with 0x41 0x42");
    CRuntimeClass* runtimeClass = e.GetRuntimeClass();
    EXPECT_STREQ("CJPEGException", runtimeClass->m_lpszClassName);
    // Schema 0xFFFF and no create function are what MFC's IMPLEMENT_DYNAMIC gives a class: it has
    // run-time type information but can't be created by name or serialized.
    EXPECT_EQ(0xFFFFu, runtimeClass->m_wSchema);
    EXPECT_EQ(nullptr, runtimeClass->m_pfnCreateObject);
    EXPECT_EQ(RUNTIME_CLASS(CException), runtimeClass->m_pBaseClass);
    EXPECT_TRUE(e.m_bAutoDelete);

    // Room for nine characters and the terminator, so the text must be cut after "Not a JPE" and
    // still be terminated.
    wchar_t small[10];
    // The message has no help context, so the 77 must survive the call.
    UINT help = 77;
    EXPECT_TRUE(e.GetErrorMessage(small, 10, &help));
    EXPECT_STREQ(L"Not a JPE", small);
    EXPECT_EQ(77u, help);
    wchar_t large[200];
    EXPECT_TRUE(e.GetErrorMessage(large, 200));
    EXPECT_STREQ(L"Not a JPEG file: starts with 0x41 0x42", large);
    // No room for even the terminator: nothing is written.
    EXPECT_FALSE(e.GetErrorMessage(NULL, 200));
    // A marker character, to show that a buffer of size 0 is not even given a terminator.
    small[0] = L'x';
    EXPECT_FALSE(e.GetErrorMessage(small, 0));
    EXPECT_EQ(L'x', small[0]);
}

} // namespace
