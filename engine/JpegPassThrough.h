// The pass-through: one JPEG-compressed page's compressed data assembled, without
// decoding, into one standalone JPEG stream that is written to the output in one call.
#pragma once

#include <cstdint>

#include "engine/T2P.h"

// Seeks the output to its start, so that the stream overwrites libtiff's 8-byte
// header, then runs WriteJpegPassthrough. Returns the bytes of the stream.
int RunJpegPassthrough(TIFF* input, TIFF* output, T2P* t2p);

// Sizes and writes the current page's stream, closes the output's directory without
// a byte of it reaching the stream, and mutes the output's writes for good.
// Tiled pages give no stream (0), except old-style JPEG pages of one tile, and neither
// do pages whose set-up did not choose to pass their data through, nor JPEG pages
// whose components are stored separately.
int WriteJpegPassthrough(T2P* t2p, TIFF* input, TIFF* output);

// Size step: sets data_size (0 on failure, with error_flag set), and for old-style
// JPEG pages data_offset and ojpeg_stream_length. Returns 1 on success.
int ComputePageDataSize(T2P* t2p, TIFF* input);

// Write step: assembles the stream in a buffer of data_size bytes and hands it to the
// output's write procedure once. Returns the bytes written, 0 when nothing was written.
int t2p_readwrite_pdf_image(T2P* t2p, TIFF* input, TIFF* output);

// Appends strip `index` of a JPEG (7) page to the stream at *offset in a buffer of
// `capacity` bytes: strip 0 brings its tables, frame (with the page's height) and a
// restart interval of one strip; later strips bring their tables and, in place of
// their scan header, a restart marker. 0 when the strip has no scan, strip 0 has no
// frame before its scan, the strip's data holds restart markers of its own, or a
// segment runs past the strip or would not fit in the buffer; *offset is then unchanged.
int AppendJpegStrip(const uint8_t* strip, uint32_t length, uint8_t* buffer, uint32_t capacity, uint32_t* offset,
                    uint32_t index, uint32_t pageHeight);
