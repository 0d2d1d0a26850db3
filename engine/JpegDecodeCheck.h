// Whether decoders would take a JPEG stream to its end, told without decoding its image.
#pragma once

#include <windows.h>

// True when the JPEG library reads the stream's markers and tables and can start decoding it, and,
// for a stream of one scan, the scan's coded data runs to the end-of-image marker or to the end of
// the data with no other marker in the way. A fatal error of the library counts as false.
bool IsDecodableJpegStream(const BYTE* data, UINT length);
