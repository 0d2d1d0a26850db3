// A standalone JPEG stream for the current JPEG-compressed page of an input TIFF,
// and the in-memory TIFF output ("(FakeOutput)") that the pass-through writes it to.
#pragma once

#include <cstdint>

#include "engine/T2P.h"

typedef unsigned char BYTE;

// Gives the current page's JPEG stream (compression 6 or 7) in a buffer from the C
// heap that the caller frees with free(), or null and 0 when there is none. The page
// must have been set up with t2p_read_tiff_image on the same state and handle.
void ExtractJpegStream(TIFF* input, BYTE** stream, int* length, T2P* t2p);

// JPEGInterchangeFormat and JPEGInterchangeFormatLength of the current directory of a
// JPEG (7) page. libtiff 4 drops these two tags on such pages, so they are read from
// the directory's entries in the file. 1 when both are present and not 0; 0 for any
// other page, old-style JPEG (6) included.
int GetJpegInterchangeFields(TIFF* input, uint32_t* offset, uint32_t* length);

// The memory stream behind the "(FakeOutput)" handle. It grows only by writes, to
// exactly the end of the last write; once a growth fails it stays empty for good.
struct MemTiffBuffer {
    BYTE* data;        // C heap; null while nothing was written
    uint64_t position; // where the next read or write starts
    uint64_t size;     // bytes held
    bool failed;
};

// Client data of the "(FakeOutput)" handle: the stream and the procedures that serve
// it at the moment. libtiff 4 has no way to replace a handle's client procedures, so
// the handle is opened on forwarders to these, which the pass-through swaps.
struct MemTiffClient {
    MemTiffBuffer buffer; // first, so the client data is also the buffer
    TIFFReadWriteProc read_proc;
    TIFFReadWriteProc write_proc;
    TIFFSeekProc seek_proc;
};

tmsize_t MemTiffReadProc(thandle_t client, void* buffer, tmsize_t length);
tmsize_t MemTiffWriteProc(thandle_t client, void* buffer, tmsize_t length);
toff_t MemTiffSeekProc(thandle_t client, toff_t offset, int whence);
toff_t MemTiffSizeProc(thandle_t client);
int MemTiffMapProc(thandle_t client, void** base, toff_t* size);

// Stand-ins that move nothing, for whatever libtiff writes that must not reach the stream.
tmsize_t NullIoProc(thandle_t client, void* buffer, tmsize_t size);
toff_t NullSeekProc(thandle_t client, toff_t offset, int whence);

// Opens "(FakeOutput)" in mode "w" on a zeroed client; libtiff writes its 8-byte
// header into the stream at once. Null when libtiff refuses.
TIFF* OpenMemoryOutput(MemTiffClient* client);

// The procedures currently serving a "(FakeOutput)" handle; false for any other handle.
bool GetOutputProcedures(TIFF* output, TIFFReadWriteProc* read, TIFFReadWriteProc* write, TIFFSeekProc* seek);
bool SetOutputProcedures(TIFF* output, TIFFReadWriteProc read, TIFFReadWriteProc write, TIFFSeekProc seek);

// Closes the output's current directory with none of its bytes reaching the stream;
// a failure sets error_flag.
void AdvanceOutputDirectory(T2P* t2p, TIFF* output);
