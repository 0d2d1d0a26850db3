#include "engine/MergeEngine.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/ByteOrderCopy.h"
#include "engine/ImagePages.h"
#include "engine/JpegStreamExtract.h"
#include "engine/JpegTiffPage.h"
#include "engine/OwnedBuffers.h"
#include "engine/PendingPage.h"
#include "engine/RawPageCopy.h"
#include "engine/TiffOpenW.h"
#include "framework/File.h"
#include "services/ErrorLog.h"
#include "services/FileHelpers.h"
#include "services/ImageWarning.h"

const MergeSignature MergeSignatures[MERGE_SIGNATURE_COUNT] = {
    {0, "II", 2, MergeTiffFile},
    {0, "MM", 2, MergeTiffFile},
    {0, "\xFF\xD8", 2, MergeAddJpegFile},
    {0, "BM", 2, MergeAddImageFile},
    {0, "GIF", 3, MergeAddImageFile},
    {1, "PNG", 3, MergeAddImageFile}, // byte 0 of a PNG file (0x89) is not looked at
};

namespace {

// The whole file in a buffer from the C heap, or null.
HeapBytes ReadWholeByPath(const wchar_t* path, UINT* size) {
    BYTE* data = nullptr;
    ReadWholeFile(path, &data, size);
    return HeapBytes(data);
}

// The first four bytes, read while others may go on reading and writing the file.
bool ReadFileHead(const wchar_t* path, BYTE head[4]) {
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone))
        return false;
    UINT count = 0;
    try {
        count = file.Read(head, 4);
        file.Close();
    } catch (CFileException* e) {
        e->Delete();
        return false;
    }
    return count == 4;
}

} // namespace

// One opening serves the first bytes and then the TIFF library, or the reading of the whole file
// for the other kinds. A file that others are writing cannot be opened so; its first bytes are read
// all the same, and its adder reads it by its path and reports what it meets.
class MergeInputFile {
public:
    // Opened as TIFFOpenW opens a file for reading; closed unless handed on.
    explicit MergeInputFile(const wchar_t* path)
        : m_path(path), m_file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~MergeInputFile() {
        if (IsOpen())
            CloseHandle(m_file);
    }
    MergeInputFile(const MergeInputFile&) = delete;
    MergeInputFile& operator=(const MergeInputFile&) = delete;

    const wchar_t* Path() const { return m_path; }
    const BYTE* Head() const { return m_head; }
    // The first four bytes. The TIFF library reads at offsets of its own, so the file pointer may
    // stay where this leaves it.
    bool ReadHead() {
        if (!IsOpen())
            return ReadFileHead(m_path, m_head);
        DWORD got = 0;
        return ReadFile(m_file, m_head, 4, &got, nullptr) && got == 4;
    }
    // Opens `in` on the file, which it takes over.
    void OpenTiff(TiffInput& in) {
        if (!IsOpen()) {
            in.Open(m_path);
            return;
        }
        in.OpenFile(m_file);
        m_file = INVALID_HANDLE_VALUE;
    }
    // The whole file, after ReadHead; null when it is empty, past 4 GiB, or cannot be read whole.
    HeapBytes ReadWhole(UINT* size) const {
        if (!IsOpen())
            return ReadWholeByPath(m_path, size);
        *size = 0;
        LARGE_INTEGER length;
        if (!GetFileSizeEx(m_file, &length) || length.QuadPart < 4 || length.QuadPart > UINT_MAX)
            return nullptr;
        HeapBytes data(static_cast<BYTE*>(malloc(static_cast<size_t>(length.QuadPart))));
        const DWORD rest = static_cast<DWORD>(length.QuadPart - 4);
        DWORD got = 0;
        if (!data || !ReadFile(m_file, data.get() + 4, rest, &got, nullptr) || got != rest)
            return nullptr;
        memcpy(data.get(), m_head, 4);
        *size = static_cast<UINT>(length.QuadPart);
        return data;
    }

private:
    bool IsOpen() const { return m_file != INVALID_HANDLE_VALUE; }

    const wchar_t* m_path;
    HANDLE m_file;
    BYTE m_head[4] = {};
};

MergeAdder FindMergeAdder(const BYTE head[4]) {
    for (const MergeSignature& signature : MergeSignatures) {
        if (memcmp(head + signature.offset, signature.bytes, signature.length) == 0)
            return signature.adder;
    }
    return nullptr;
}

bool OpenMergeOutput(TiffOutput& out, const wchar_t* path) {
    out.Close(); // before the next file opens: a part is finished before its successor starts
    DisableTiffMessages();
    return out.Hold(OpenTiffOutput(path, "w"));
}

namespace {

// MergeTiffFile's work once the input is open (or failed to open).
BOOL MergeTiffInput(TiffOutput& out, const wchar_t* path, TiffInput& in) {
    if (!in.IsOpen()) {
        LogError(path, ERRLOG_READ_FAILED);
        return FALSE;
    }
    const int pageCount = in.PageCount();
    T2P* t2p = in.State();
    if (pageCount < 1) {
        LogError(path, ERRLOG_EMPTY_FILE);
        return FALSE;
    }
    // A chain that breaks is damage, reported as the image decoders report theirs: the pages
    // before the break are added.
    if (t2p->chain_broken)
        SetImageWarning(IMAGE_WARNING_DAMAGED_DATA);
    for (int i = 0; i < pageCount; ++i) {
        t2p->current_page = static_cast<uint32_t>(i);
        t2p_read_tiff_image(t2p, in.Tiff());
        if (!MergeCopyPage(in, out))
            return FALSE;
    }
    return TRUE;
}

} // namespace

BOOL MergeAddFile(TiffOutput& out, const wchar_t* path) {
    MergeInputFile file(path);
    if (!file.ReadHead())
        return FALSE;
    MergeAdder adder = FindMergeAdder(file.Head());
    if (!adder) {
        LogError(path, ERRLOG_UNKNOWN_TYPE);
        return FALSE;
    }
    return adder(out, file);
}

BOOL MergeTiffFile(TiffOutput& out, MergeInputFile& file) {
    TiffInput in;
    file.OpenTiff(in);
    return MergeTiffInput(out, file.Path(), in);
}

int MergeCopyPage(TiffInput& input, TiffOutput& output) {
    TIFF* in = input.Tiff();
    TIFF* out = output.Tiff();
    T2P* t2p = input.State();
    PendingPage page(out);
    const bool oldStyle = t2p->compression == COMPRESSION_OJPEG;
    // Grey and YCbCr streams make a page that readers take as it is; an old-style JPEG page copied
    // as stored would lack the tables that its readers need, so it gets its stream or nothing.
    if (IsJpegCompression(t2p->compression) && (oldStyle || IsJpegStreamPhotometric(t2p->photometric))) {
        BYTE* stream = nullptr;
        int length = 0;
        ExtractJpegStream(in, &stream, &length, t2p);
        if (stream) {
            HeapBytes owned(stream);
            int written =
                WriteJpegAsTiffPage(out, stream, static_cast<UINT>(length), t2p->x_resolution, t2p->y_resolution);
            if (written)
                return page.Keep(written);
            page.Discard();
        }
        if (oldStyle)
            return 0;
    }
    // The merge output is little-endian; pages whose samples follow the source's byte order are
    // re-encoded so that their pixels survive. A page whose data did not go out whole is taken back:
    // its directory would end the output for every reader.
    if (!CopyPageKeepingSamples(in, out, output.CopyBuffer()))
        return 0;
    return page.Write();
}

BOOL MergeAddJpegFile(TiffOutput& out, MergeInputFile& file) {
    UINT size = 0;
    HeapBytes data = file.ReadWhole(&size);
    if (!data)
        return FALSE;
    // No resolution of our own: the page gets the file's JFIF density or none.
    PendingPage page(out.Tiff());
    return page.Keep(WriteJpegAsTiffPage(out.Tiff(), data.get(), size, 0.0f, 0.0f)) != 0;
}

BOOL MergeAddImageFile(TiffOutput& out, MergeInputFile& file) {
    UINT size = 0;
    HeapBytes data = file.ReadWhole(&size);
    return data && AddImagePagesToTiff(out.Tiff(), data.get(), size) != 0;
}
