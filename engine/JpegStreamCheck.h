// The marker structure of a whole JPEG stream, walked without decoding: what libtiff's JPEG codec
// would stop at once a page's strip is this stream, though other readers show the picture.
#pragma once

#include <windows.h>

// libtiff's JPEG codec gives up on the hundredth scan of a strip.
const int kMaxTiffJpegScans = 99;

struct JpegStreamStructure {
    bool sound = false; // every marker segment whole and of a kind a decoder takes where it stands
    int scans = 0;      // start-of-scan segments up to the end-of-image marker or the stream's end
    UINT end = 0;       // bytes up to and including the end-of-image marker; 0 when there is none
};

// Walks the stream from its SOI marker: the header segments, each scan's entropy-coded data up to
// its next marker, and the segments between scans. A stream that ends inside entropy-coded data is
// sound (decoders end it with a warning); one that ends inside a segment is not. multipleScans says
// whether the frame calls for more than one scan: a further scan in a single-scan stream is
// refused by the JPEG library once the image is decoded.
JpegStreamStructure WalkJpegStream(const BYTE* data, UINT length, bool multipleScans);

// RST0 to RST7, which stand inside a scan's entropy-coded data.
inline bool IsJpegRestartMarker(BYTE code) {
    return code >= 0xD0 && code <= 0xD7;
}

// Where a scan's entropy-coded data that starts at `from` ends: the FF of the marker behind it, or
// `length` when the data ends first. Stuffed zero bytes, fill bytes and restart markers belong to
// the data.
UINT EndOfEntropyCodedData(const BYTE* data, UINT length, UINT from);
