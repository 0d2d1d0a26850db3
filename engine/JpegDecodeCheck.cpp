#include "engine/JpegDecodeCheck.h"

#include <cstdint>

#include "engine/JpegException.h"
#include "engine/JpegHeaderReader.h"
#include "engine/JpegStreamCheck.h"

#include <jpeglib.h>

namespace {

const BYTE kEndOfImage = 0xD9;

// The code of the first marker behind a scan's coded data that starts at `from`, or 0 when the
// data ends first.
BYTE MarkerAfterScan(const BYTE* data, UINT length, UINT from) {
    const UINT end = EndOfEntropyCodedData(data, length, from);
    return end < length ? data[end + 1] : 0;
}

// Where the library stopped reading, as an offset: behind the scan's header. Its stand-in
// end-of-image marker for data that ran out lies outside the stream, which then has no coded data
// left.
UINT ReadPosition(const jpeg_decompress_struct& cinfo, const BYTE* data, UINT length) {
    const uintptr_t next = reinterpret_cast<uintptr_t>(cinfo.src->next_input_byte);
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
    if (next < begin || next > begin + length)
        return length;
    return static_cast<UINT>(next - begin);
}

// Starting the decompressor makes the library check the tables and the frame against what it can
// decode; one scan reads no coded data for this. A stream of several scans would have them all
// decoded first, so it is taken on what its header says. After a single scan a decoder reads on
// to the end-of-image marker and refuses any frame or scan that follows.
bool ReadsToItsEnd(jpeg_decompress_struct* cinfo, const BYTE* data, UINT length) {
    jpeg_mem_src(cinfo, const_cast<BYTE*>(data), length);
    jpeg_read_header(cinfo, TRUE);
    if (jpeg_has_multiple_scans(cinfo))
        return true;
    jpeg_start_decompress(cinfo);
    const BYTE marker = MarkerAfterScan(data, length, ReadPosition(*cinfo, data, length));
    return marker == 0 || marker == kEndOfImage;
}

} // namespace

bool IsDecodableJpegStream(const BYTE* data, UINT length) {
    if (!data || length == 0)
        return false;
    jpeg_error_mgr err;
    jpeg_decompress_struct cinfo = {};
    cinfo.err = JpegInitErrorMgr(&err);
    jpeg_create_decompress(&cinfo);
    DecompressorGuard guard(&cinfo);
    try {
        return ReadsToItsEnd(&cinfo, data, length);
    } catch (CJPEGException* e) {
        e->Delete();
        return false;
    }
}
