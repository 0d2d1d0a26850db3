/*
 * Turns the current page of a TIFF into one standalone JPEG stream, taking stored bytes as they
 * are where it can and assembling them through the pass-through otherwise. New-style JPEG pages
 * without shared tables are tried first, from their single strip or from the place in the file
 * that their interchange fields give. Old-style pages, and pages whose direct attempt fails, go
 * through RunJpegPassthrough, which writes to a TIFF handle backed by memory. That handle reaches
 * its memory through forwarders that look up the current procedures in MemTiffClient, so writes
 * can be silenced while libtiff closes the directory. The finished buffer then passes to the
 * caller.
 */
#include "engine/JpegStreamExtract.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/JpegPassThrough.h"
#include "engine/OwnedBuffers.h"
#include "engine/PageParameters.h"
#include "engine/TiffOpenW.h"

namespace {

const char kFakeOutputName[] = "(FakeOutput)";
// Streams are handed out with an int length.
const uint64_t kMaxStreamSize = INT_MAX;

MemTiffClient* ClientOf(thandle_t handle) {
    return static_cast<MemTiffClient*>(handle);
}

// The procedure is looked up on every call, so a swap by SetOutputProcedures takes effect at once.
// It receives the address of the buffer member, because the MemTiff procedures cast their client
// to MemTiffBuffer.
tmsize_t ForwardRead(thandle_t handle, void* buffer, tmsize_t size) {
    MemTiffClient* client = ClientOf(handle);
    return client->read_proc(&client->buffer, buffer, size);
}

tmsize_t ForwardWrite(thandle_t handle, void* buffer, tmsize_t size) {
    MemTiffClient* client = ClientOf(handle);
    return client->write_proc(&client->buffer, buffer, size);
}

toff_t ForwardSeek(thandle_t handle, toff_t offset, int whence) {
    MemTiffClient* client = ClientOf(handle);
    return client->seek_proc(&client->buffer, offset, whence);
}

// Size and mapping are not swappable: they describe the real stream even while the null procedures
// are installed.
toff_t ForwardSize(thandle_t handle) {
    return MemTiffSizeProc(&ClientOf(handle)->buffer);
}

int ForwardMap(thandle_t handle, void** base, toff_t* size) {
    return MemTiffMapProc(&ClientOf(handle)->buffer, base, size);
}

// Closing the handle leaves the memory alone, so the stream outlives TIFFClose and
// ExtractJpegStream can still hand it on or free it.
int CloseNothing(thandle_t) {
    return 0;
}

void UnmapNothing(thandle_t, void*, toff_t) {}

// The write procedure identifies the handle: ForwardWrite is local to this source and only
// OpenMemoryOutput installs it, so the client data of any other handle is never cast to
// MemTiffClient.
MemTiffClient* FakeOutputClient(TIFF* output) {
    if (!output || TIFFGetWriteProc(output) != ForwardWrite)
        return nullptr;
    return ClientOf(TIFFClientdata(output));
}

uint32_t GetU16(const uint8_t* p, bool bigEndian) {
    return bigEndian ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
}

uint32_t GetU32(const uint8_t* p, bool bigEndian) {
    return bigEndian ? (GetU16(p, true) << 16 | GetU16(p + 2, true)) : (GetU16(p + 2, false) << 16 | GetU16(p, false));
}

// First value of a SHORT or LONG entry of the current directory, read from the file.
bool ReadDirectoryEntryValue(TIFF* input, uint16_t tag, uint32_t* value) {
    // The parsing below fits the classic layout only: a 2-byte entry count followed by 12-byte
    // entries. BigTIFF uses wider counts and entries.
    if (TIFFIsBigTIFF(input))
        return false;
    const bool bigEndian = TIFFIsBigEndian(input) != 0;
    const uint64_t directory = TIFFCurrentDirOffset(input);
    uint8_t countBytes[2];
    if (directory == 0 || ReadInputFileBytes(input, directory, countBytes, 2) != 2)
        return false;
    const uint32_t entryCount = GetU16(countBytes, bigEndian);
    // The count comes from 16 bits, so a damaged one asks for at most 65535 * 12 = 786420 bytes.
    std::vector<uint8_t> entries(12u * entryCount);
    const tmsize_t entryBytes = static_cast<tmsize_t>(entries.size());
    if (entryCount == 0 || ReadInputFileBytes(input, directory + 2, entries.data(), entryBytes) != entryBytes)
        return false;
    for (uint32_t i = 0; i < entryCount; ++i) {
        const uint8_t* entry = entries.data() + 12 * i;
        // The scan does not rely on entries being sorted. The first match decides: if its type or
        // count is unsuitable the lookup fails, without trying a later duplicate.
        if (GetU16(entry, bigEndian) != tag)
            continue;
        const uint32_t type = GetU16(entry + 2, bigEndian);
        const uint32_t count = GetU32(entry + 4, bigEndian);
        const bool isShort = type == TIFF_SHORT;
        if ((!isShort && type != TIFF_LONG && type != TIFF_IFD) || count == 0)
            return false;
        const uint32_t valueSize = isShort ? 2 : 4;
        const uint8_t* valueBytes = entry + 8;
        uint8_t outOfLine[4];
        // Values of up to 4 bytes sit in the entry itself; longer ones are replaced there by a
        // file offset. Two SHORTs (4 bytes) are inline, three (6 bytes) are not, and then only the
        // first value is fetched.
        if (static_cast<uint64_t>(count) * valueSize > 4) {
            if (ReadInputFileBytes(input, GetU32(entry + 8, bigEndian), outOfLine, valueSize) != valueSize)
                return false;
            valueBytes = outOfLine;
        }
        *value = isShort ? GetU16(valueBytes, bigEndian) : GetU32(valueBytes, bigEndian);
        return true;
    }
    return false;
}

// Strips that rely on shared tables cannot be decoded on their own, so a page that has them must
// not be handed out as stored.
bool HasNoJpegTables(TIFF* input) {
    uint32_t count = 0;
    const void* tables = nullptr;
    return !TIFFGetField(input, TIFFTAG_JPEGTABLES, &count, &tables) || (count == 0 && !tables);
}

uint32_t ReportedLong(TIFF* input, uint32_t tag) {
    uint32_t value = 0;
    return TIFFGetField(input, tag, &value) ? value : 0;
}

// A page in one strip covering every row: the strip is a complete stream.
bool IsOneStripPage(TIFF* input) {
    // Rows per strip may exceed the height: a page of 1000 rows with 4294967295 rows per strip
    // still qualifies.
    return !TIFFIsTiled(input) && TIFFNumberOfStrips(input) == 1 &&
           ReportedLong(input, TIFFTAG_ROWSPERSTRIP) >= ReportedLong(input, TIFFTAG_IMAGELENGTH);
}

bool TakeWholeStrip(TIFF* input, BYTE** stream, int* length) {
    // Checking the count against the file size keeps a damaged directory from causing a huge
    // allocation. The outputs are set only on success; on failure HeapBytes frees the buffer.
    const uint64_t byteCount = TIFFGetStrileByteCount(input, 0);
    if (byteCount == 0 || byteCount > kMaxStreamSize || byteCount > InputFileSize(input))
        return false;
    HeapBytes buffer(static_cast<BYTE*>(calloc(1, static_cast<size_t>(byteCount))));
    const tmsize_t wanted = static_cast<tmsize_t>(byteCount);
    if (!buffer || TIFFReadRawStrip(input, 0, buffer.get(), wanted) != wanted)
        return false;
    *stream = buffer.release();
    *length = static_cast<int>(byteCount);
    return true;
}

// Bytes taken from a damaged file may be anything; a JPEG stream starts with its SOI marker.
bool StartsJpegStream(const BYTE* bytes, int length) {
    return bytes && length >= 4 && bytes[0] == 0xFF && bytes[1] == 0xD8;
}

// A page whose interchange-format fields point at a complete stream in the file.
bool TakeInterchangeStream(TIFF* input, BYTE** stream, int* length) {
    uint32_t offset = 0, size = 0;
    if (!GetJpegInterchangeFields(input, &offset, &size))
        return false;
    // The sum is made in 64 bits: offset 4294967295 plus size 2 would wrap to 1 in 32 bits and
    // pass the test.
    if (size > kMaxStreamSize || static_cast<uint64_t>(offset) + size > InputFileSize(input))
        return false;
    HeapBytes buffer(static_cast<BYTE*>(calloc(1, size)));
    if (!buffer || ReadInputFileBytes(input, offset, buffer.get(), size) != static_cast<tmsize_t>(size))
        return false;
    *stream = buffer.release();
    *length = static_cast<int>(size);
    return true;
}

} // namespace

int GetJpegInterchangeFields(TIFF* input, uint32_t* offset, uint32_t* length) {
    *offset = 0;
    *length = 0;
    uint16_t compression = 0;
    if (!input || !TIFFGetField(input, TIFFTAG_COMPRESSION, &compression) || compression != COMPRESSION_JPEG)
        return 0;
    if (!ReadDirectoryEntryValue(input, TIFFTAG_JPEGIFOFFSET, offset))
        *offset = 0;
    if (!ReadDirectoryEntryValue(input, TIFFTAG_JPEGIFBYTECOUNT, length))
        *length = 0;
    // The two fields are read independently, so a return of 0 can still leave one of them filled
    // in.
    return *offset != 0 && *length != 0;
}

tmsize_t MemTiffReadProc(thandle_t client, void* buffer, tmsize_t length) {
    MemTiffBuffer* stream = static_cast<MemTiffBuffer*>(client);
    if (!stream || !stream->data || length <= 0 || stream->position >= stream->size)
        return 0;
    // Reads stop at the end of the stream: at position 90 of 100, a request for 20 bytes gets 10.
    // The test above keeps this subtraction from wrapping.
    uint64_t count = stream->size - stream->position;
    if (count > static_cast<uint64_t>(length))
        count = static_cast<uint64_t>(length);
    memcpy(buffer, stream->data + stream->position, static_cast<size_t>(count));
    stream->position += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t MemTiffWriteProc(thandle_t client, void* buffer, tmsize_t length) {
    MemTiffBuffer* stream = static_cast<MemTiffBuffer*>(client);
    if (!stream || stream->failed || length <= 0)
        return 0;
    const uint64_t end = stream->position + static_cast<uint64_t>(length);
    // Only a write past the end reallocates. After the 8-byte header, 5000 bytes written at
    // position 0 grow the stream to 5000; 4 more written at position 0 would leave the size at
    // 5000.
    if (!stream->data || end > stream->size) {
        BYTE* grown =
            end <= kMaxStreamSize ? static_cast<BYTE*>(realloc(stream->data, static_cast<size_t>(end))) : nullptr;
        if (!grown) {
            // A failed realloc leaves the old block allocated, so it is freed here. The failed
            // flag then refuses later writes, so that no stream with a missing piece can build up.
            free(stream->data);
            *stream = MemTiffBuffer{nullptr, 0, 0, true};
            return 0;
        }
        stream->data = grown;
        stream->size = end;
    }
    memcpy(stream->data + stream->position, buffer, static_cast<size_t>(length));
    stream->position = end;
    return length;
}

toff_t MemTiffSeekProc(thandle_t client, toff_t offset, int whence) {
    MemTiffBuffer* stream = static_cast<MemTiffBuffer*>(client);
    if (!stream)
        return 0;
    uint64_t target;
    switch (whence) {
    case SEEK_CUR:
        // The offset is unsigned, so a step back arrives wrapped and the addition wraps it back:
        // position 10 with an offset of -4 gives 6. A step to before the start becomes a huge
        // value and is clamped to the end.
        target = stream->position + offset;
        break;
    case SEEK_END:
        // Counted back from the end; libtiff only ever asks for the end itself.
        target = offset <= stream->size ? stream->size - offset : stream->size;
        break;
    default:
        target = offset;
        break;
    }
    // Keeping the position within the size means that a write never leaves a gap of uninitialised
    // bytes before it.
    if (target > stream->size)
        target = stream->size;
    stream->position = target;
    return target;
}

toff_t MemTiffSizeProc(thandle_t client) {
    MemTiffBuffer* stream = static_cast<MemTiffBuffer*>(client);
    return stream ? stream->size : 0;
}

// The mapping is the live buffer, not a copy, so a later write that grows the stream can
// invalidate the pointer.
int MemTiffMapProc(thandle_t client, void** base, toff_t* size) {
    MemTiffBuffer* stream = static_cast<MemTiffBuffer*>(client);
    *base = stream ? stream->data : nullptr;
    *size = stream ? stream->size : 0;
    return 1;
}

// Claiming the full size makes libtiff take the transfer as complete. Used for reading, it leaves
// the destination buffer unchanged.
tmsize_t NullIoProc(thandle_t, void*, tmsize_t size) {
    return size;
}

toff_t NullSeekProc(thandle_t, toff_t offset, int) {
    return offset;
}

TIFF* OpenMemoryOutput(MemTiffClient* client) {
    *client = MemTiffClient{};
    // These must be in place before TIFFClientOpen, which already writes through the forwarders.
    // The handle keeps the client's address, so the client must outlive it.
    client->read_proc = MemTiffReadProc;
    client->write_proc = MemTiffWriteProc;
    client->seek_proc = MemTiffSeekProc;
    return TIFFClientOpen(kFakeOutputName, "w", client, ForwardRead, ForwardWrite, ForwardSeek, CloseNothing,
                          ForwardSize, ForwardMap, UnmapNothing);
}

bool GetOutputProcedures(TIFF* output, TIFFReadWriteProc* read, TIFFReadWriteProc* write, TIFFSeekProc* seek) {
    MemTiffClient* client = FakeOutputClient(output);
    if (!client)
        return false;
    *read = client->read_proc;
    *write = client->write_proc;
    *seek = client->seek_proc;
    return true;
}

bool SetOutputProcedures(TIFF* output, TIFFReadWriteProc read, TIFFReadWriteProc write, TIFFSeekProc seek) {
    MemTiffClient* client = FakeOutputClient(output);
    // Null procedures are refused because the forwarders call them unchecked.
    if (!client || !read || !write || !seek)
        return false;
    client->read_proc = read;
    client->write_proc = write;
    client->seek_proc = seek;
    return true;
}

void AdvanceOutputDirectory(T2P* t2p, TIFF* output) {
    if (!GetOutputProcedures(output, &t2p->saved_read_proc, &t2p->saved_write_proc, &t2p->saved_seek_proc)) {
        FailPage(t2p, "Error writing virtual directory to output PDF %s", output ? TIFFFileName(output) : "");
        return;
    }
    // From here the directory's bytes are discarded; the stream's position and contents stay as
    // they were, ready for the saved procedures to be restored.
    SetOutputProcedures(output, NullIoProc, NullIoProc, NullSeekProc);
    // The output is opened afresh for every page and this is its first directory, so
    // libtiff's record of the first directory's offset is still 0: it links the
    // directory as the first one and reads nothing back through the null procedures.
    if (!TIFFWriteDirectory(output)) {
        FailPage(t2p, "Error writing virtual directory to output PDF %s", TIFFFileName(output));
        return;
    }
    SetOutputProcedures(output, t2p->saved_read_proc, t2p->saved_write_proc, t2p->saved_seek_proc);
}

void ExtractJpegStream(TIFF* input, BYTE** stream, int* length, T2P* t2p) {
    DisableTiffMessages();
    if (!stream || !length)
        return;
    *stream = nullptr;
    *length = 0;
    if (!input)
        return;
    uint16_t compression = 0;
    TIFFGetField(input, TIFFTAG_COMPRESSION, &compression);
    if (compression == COMPRESSION_JPEG && HasNoJpegTables(input)) {
        // A one-strip page whose strip cannot be read whole gives way to the pass-through;
        // its interchange fields are for pages in any other layout.
        const bool taken = IsOneStripPage(input) ? TakeWholeStrip(input, stream, length)
                                                 : TakeInterchangeStream(input, stream, length);
        if (taken && StartsJpegStream(*stream, *length))
            return;
        // Reached with null when nothing was taken, which free accepts, or with bytes that lack
        // the SOI marker. The outputs are cleared so that the pass-through starts afresh.
        free(*stream);
        *stream = nullptr;
        *length = 0;
    }
    // Only the pass-through needs the page state, so a stream taken directly above works with a
    // null t2p.
    if ((compression != COMPRESSION_OJPEG && compression != COMPRESSION_JPEG) || !t2p)
        return;

    MemTiffClient client;
    TIFF* output = OpenMemoryOutput(&client);
    if (!output) {
        // The header may already have been written when opening fails, and MemTiffBuffer has no
        // destructor, so its memory is released by hand on each path that does not hand it out.
        free(client.buffer.data);
        return;
    }
    const int count = RunJpegPassthrough(input, output, t2p);
    // The handle is closed before the buffer is examined, so that nothing libtiff does while
    // closing can move or change memory already handed out.
    TIFFClose(output);
    MemTiffBuffer& written = client.buffer;
    // The stream was written over libtiff's 8-byte header from offset 0, in one piece.
    if (count > 0 && written.data && static_cast<uint64_t>(count) <= written.size &&
        StartsJpegStream(written.data, count)) {
        *stream = written.data;
        *length = count;
    } else {
        free(written.data);
    }
}
