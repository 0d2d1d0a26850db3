#include "engine/JpegHeaderReader.h"

#include "engine/JpegException.h"
#include "framework/File.h"
#include "framework/MemFile.h"

#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

namespace {

const size_t kInputBufferSize = 4096;

struct CFileSourceMgr {
    jpeg_source_mgr pub;
    CFile* file;
    JOCTET* buffer;
    boolean start_of_file;
};

void CFileSrcInitSource(j_decompress_ptr cinfo) {
    reinterpret_cast<CFileSourceMgr*>(cinfo->src)->start_of_file = TRUE;
}

UINT ReadBlock(CFile* file, JOCTET* buffer) {
    try {
        return file->Read(buffer, kInputBufferSize);
    } catch (CFileException* e) {
        e->Delete();
        return 0;
    }
}

boolean CFileSrcFillInputBuffer(j_decompress_ptr cinfo) {
    CFileSourceMgr* src = reinterpret_cast<CFileSourceMgr*>(cinfo->src);
    size_t count = ReadBlock(src->file, src->buffer);
    if (count == 0) {
        if (src->start_of_file)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        // A cut-off stream is ended with an end-of-image marker, so the markers read so far count.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        count = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = count;
    src->start_of_file = FALSE;
    return TRUE;
}

void CFileSrcSkipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0)
        return;
    jpeg_source_mgr* src = cinfo->src;
    while (static_cast<size_t>(count) > src->bytes_in_buffer) {
        count -= static_cast<long>(src->bytes_in_buffer);
        (*src->fill_input_buffer)(cinfo);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= count;
}

void CFileSrcTermSource(j_decompress_ptr) {}

// A memory file over a buffer it only borrows: the buffer is handed back on every way out.
class BorrowedMemFile : public CMemFile {
public:
    BorrowedMemFile(const BYTE* data, UINT length) : CMemFile(1024) { Attach(const_cast<BYTE*>(data), length, 0); }
    ~BorrowedMemFile() override { Detach(); }
};

int ColorKindOf(const jpeg_decompress_struct& cinfo) {
    if (cinfo.num_components == 4 && cinfo.out_color_space == JCS_CMYK)
        return JPEG_KIND_CMYK;
    if (cinfo.out_color_space == JCS_GRAYSCALE)
        return JPEG_KIND_GRAY;
    return JPEG_KIND_COLOR;
}

void ReadDensity(const jpeg_decompress_struct& cinfo, float* xDpi, float* yDpi) {
    if (cinfo.density_unit == 1) {
        *xDpi = static_cast<float>(cinfo.X_density);
        *yDpi = static_cast<float>(cinfo.Y_density);
    } else if (cinfo.density_unit == 2) {
        *xDpi = static_cast<float>(cinfo.X_density * 2.54);
        *yDpi = static_cast<float>(cinfo.Y_density * 2.54);
    }
}

bool IsTiffSubsamplingFactor(int factor) {
    return factor == 1 || factor == 2 || factor == 4;
}

bool IsUnsampled(const jpeg_component_info& component) {
    return component.h_samp_factor == 1 && component.v_samp_factor == 1;
}

// libtiff decodes a YCbCr page only when its chroma components have the factors 1 and 1.
JpegSubsampling SubsamplingOf(const jpeg_decompress_struct& cinfo) {
    JpegSubsampling subsampling;
    if (cinfo.num_components != 3)
        return subsampling;
    const jpeg_component_info* c = cinfo.comp_info;
    if (!IsUnsampled(c[1]) || !IsUnsampled(c[2]))
        return subsampling;
    const int horizontal = c[0].h_samp_factor;
    const int vertical = c[0].v_samp_factor;
    if (IsTiffSubsamplingFactor(horizontal) && IsTiffSubsamplingFactor(vertical)) {
        subsampling.horizontal = static_cast<unsigned short>(horizontal);
        subsampling.vertical = static_cast<unsigned short>(vertical);
    }
    return subsampling;
}

JpegCoding CodingOf(jpeg_decompress_struct& cinfo) {
    JpegCoding coding;
    coding.components = cinfo.num_components;
    coding.colorSpace = cinfo.jpeg_color_space;
    coding.unsampled = true;
    for (int c = 0; c < cinfo.num_components; ++c)
        coding.unsampled = coding.unsampled && IsUnsampled(cinfo.comp_info[c]);
    coding.multipleScans = jpeg_has_multiple_scans(&cinfo) != FALSE;
    return coding;
}

} // namespace

DecompressorGuard::~DecompressorGuard() {
    jpeg_destroy_decompress(m_cinfo);
}

jpeg_error_mgr* JpegInitErrorMgr(jpeg_error_mgr* err) {
    jpeg_std_error(err);
    err->error_exit = JpegErrorExit;
    err->output_message = JpegOutputMessage;
    return err;
}

void JpegErrorExit(j_common_ptr cinfo) {
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    throw new CJPEGException(cinfo->err->msg_code, message);
}

void JpegOutputMessage(j_common_ptr) {}

void JpegCFileSrc(j_decompress_ptr cinfo, CFile* file) {
    if (cinfo->src == NULL) {
        CFileSourceMgr* src = static_cast<CFileSourceMgr*>(
            (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(CFileSourceMgr)));
        src->buffer = static_cast<JOCTET*>(
            (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kInputBufferSize));
        cinfo->src = &src->pub;
    }
    CFileSourceMgr* src = reinterpret_cast<CFileSourceMgr*>(cinfo->src);
    src->pub.init_source = CFileSrcInitSource;
    src->pub.fill_input_buffer = CFileSrcFillInputBuffer;
    src->pub.skip_input_data = CFileSrcSkipInputData;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = CFileSrcTermSource;
    src->file = file;
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = NULL;
}

// Starting the decompressor makes the library check that it can produce the output (sampling
// factors, colour conversion) and refuse the stream with its own error if not. A single-scan stream
// reads no entropy-coded data for this; a multi-scan (progressive) stream would have every scan
// decoded into a whole-image coefficient buffer first, so it is taken on its header alone: the output
// colour space that jpeg_read_header chose is the same. Returns whether the decompressor was started.
static bool StartSingleScanOutput(j_decompress_ptr cinfo) {
    if (jpeg_has_multiple_scans(cinfo))
        return false;
    jpeg_start_decompress(cinfo);
    return true;
}

// Ends a started decompression without reading a scanline; a single-scan stream reads no image data.
static void FinishWithoutScanlines(j_decompress_ptr cinfo) {
    cinfo->output_scanline = cinfo->output_height;
    jpeg_finish_decompress(cinfo);
}

int ReadJpegInfo(CFile* file, int* kind, int* width, int* height, float* xDpi, float* yDpi,
                 JpegSubsampling* subsampling, JpegCoding* coding) {
    *kind = 0;
    *width = 0;
    *height = 0;

    jpeg_error_mgr err;
    jpeg_decompress_struct cinfo = {};
    cinfo.err = JpegInitErrorMgr(&err);
    jpeg_create_decompress(&cinfo);
    DecompressorGuard guard(&cinfo);

    JpegCFileSrc(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    *width = static_cast<int>(cinfo.image_width);
    *height = static_cast<int>(cinfo.image_height);
    if (subsampling)
        *subsampling = SubsamplingOf(cinfo);
    if (coding)
        *coding = CodingOf(cinfo);
    const bool started = StartSingleScanOutput(&cinfo);
    *kind = ColorKindOf(cinfo);
    ReadDensity(cinfo, xDpi, yDpi);
    if (started)
        FinishWithoutScanlines(&cinfo);
    return 1;
}

int ReadJpegInfoFromMemory(const BYTE* data, UINT length, int* kind, int* width, int* height, float* xDpi, float* yDpi,
                           JpegSubsampling* subsampling, JpegCoding* coding) {
    if (length < 10 || data == NULL)
        return 0;
    BorrowedMemFile file(data, length);
    return ReadJpegInfo(&file, kind, width, height, xDpi, yDpi, subsampling, coding);
}
