#include "engine/JpegDecodeCheck.h"

#include <cstdint>
#include <cstring>

#include "engine/JpegException.h"
#include "engine/JpegHeaderReader.h"

#include <jpeglib.h>

namespace {

const BYTE kEndOfImage = 0xD9;

bool IsRestartMarker(BYTE code) {
    return code >= 0xD0 && code <= 0xD7;
}

// The code of the first marker behind a scan's coded data, or 0 when the data ends first. Stuffed
// zero bytes, fill bytes and restart markers belong to the coded data.
BYTE MarkerAfterScan(const BYTE* p, const BYTE* end) {
    while ((p = static_cast<const BYTE*>(memchr(p, 0xFF, static_cast<size_t>(end - p)))) != nullptr) {
        while (p < end && *p == 0xFF)
            ++p;
        if (p == end)
            return 0;
        const BYTE code = *p++;
        if (code != 0 && !IsRestartMarker(code))
            return code;
    }
    return 0;
}

// Where the library stopped reading: behind the scan's header. Its stand-in end-of-image marker for
// data that ran out lies outside the stream, which then has no coded data left.
const BYTE* ReadPosition(const jpeg_decompress_struct& cinfo, const BYTE* data, const BYTE* end) {
    const uintptr_t next = reinterpret_cast<uintptr_t>(cinfo.src->next_input_byte);
    if (next < reinterpret_cast<uintptr_t>(data) || next > reinterpret_cast<uintptr_t>(end))
        return end;
    return cinfo.src->next_input_byte;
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
    const BYTE* end = data + length;
    const BYTE marker = MarkerAfterScan(ReadPosition(*cinfo, data, end), end);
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
    bool decodable = false;
    try {
        decodable = ReadsToItsEnd(&cinfo, data, length);
    } catch (CJPEGException* e) {
        e->Delete();
    }
    jpeg_destroy_decompress(&cinfo);
    return decodable;
}
