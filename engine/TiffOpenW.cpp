#include "engine/TiffOpenW.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include <windows.h>

namespace {

const char kModule[] = "TIFFOpenW";

struct OpenKind {
    DWORD access;
    DWORD disposition;
    DWORD attributes;
};

// Mirrors libtiff's own mode parser: the first character (and a '+' after "r")
// decides the access; the other letters are libtiff's business.
bool ClassifyMode(const char* mode, OpenKind* kind) {
    const DWORD readWrite = GENERIC_READ | GENERIC_WRITE;
    switch (mode ? mode[0] : '\0') {
    case 'r':
        if (mode[1] == '+')
            *kind = {readWrite, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL};
        else
            *kind = {GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_READONLY};
        return true;
    case 'a':
        *kind = {readWrite, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL};
        return true;
    case 'w':
        *kind = {readWrite, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL};
        return true;
    default:
        TIFFErrorExt(0, kModule, "\"%s\": Bad mode", mode ? mode : "");
        return false;
    }
}

// The file behind a handle that TIFFOpenW made. libtiff moves to an offset before nearly every read
// and write, and asks for the file's end for every page that it appends; the position and the
// length are kept here, so that the system is asked to move only when the offset differs from where
// the last read or write left the file, and never for the length: nobody else can write a file that
// is open with read sharing only, and its length changes only through these procedures and
// SetTiffFileLength.
//
// A file also keeps one block of its bytes, which serves reads that it holds. Opened for reading
// only, the block is what the last small read brought in: a directory's entry count, its entries
// and the values they point to lie together, and come in with one read instead of one each.
// Opened for writing, it is the last small write: libtiff links each new directory by reading the
// previous one's entry count and next-directory offset, which that write (the previous directory)
// holds. Writes go to the file at once all the same, and those that overlap the block update it.
struct TiffFile {
    HANDLE handle;
    uint64_t position;   // where libtiff reads or writes next
    uint64_t systemAt;   // where the system's file pointer is, or kUnknown
    uint64_t length;     // or kUnknown until libtiff first asks for it
    bool readAhead;      // read-only: small reads fill `ahead`
    std::unique_ptr<uint8_t[]> ahead;
    uint64_t aheadAt;    // the file offset of ahead[0]
    size_t aheadSize;    // the bytes of `ahead` that hold file data
    std::wstring removeIfEmpty; // an output's path: the file is removed when it closes without pages
};

constexpr uint64_t kUnknown = UINT64_MAX;
// Reads shorter than this are served from a block of this size.
constexpr size_t kAheadSize = 16 * 1024;

TiffFile* FileOf(thandle_t client) {
    return static_cast<TiffFile*>(client);
}

// Asked once, when libtiff first wants it: reading a page mostly needs no length.
uint64_t KnownLength(TiffFile* file) {
    LARGE_INTEGER length;
    if (file->length == kUnknown && GetFileSizeEx(file->handle, &length))
        file->length = static_cast<uint64_t>(length.QuadPart);
    return file->length == kUnknown ? 0 : file->length;
}

bool MoveSystemPointer(TiffFile* file) {
    if (file->systemAt == file->position)
        return true;
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(file->position);
    file->systemAt = SetFilePointerEx(file->handle, to, nullptr, FILE_BEGIN) ? file->position : kUnknown;
    return file->systemAt != kUnknown;
}

// Win32 moves at most 4 GiB - 1 per call; 1 GiB pieces keep every count well inside a DWORD.
constexpr uint64_t kPiece = 1u << 30;

DWORD PieceOf(tmsize_t remaining) {
    return static_cast<DWORD>(std::min<uint64_t>(kPiece, static_cast<uint64_t>(remaining)));
}

// Moves `size` bytes at the file's position in pieces, through `move` (a ReadFile or a WriteFile of
// one piece at an offset into the caller's buffer); the count moved, short at an error or the end.
template <typename Move>
tmsize_t Transfer(TiffFile* file, tmsize_t size, Move move) {
    tmsize_t done = 0;
    while (done < size && MoveSystemPointer(file)) {
        const DWORD piece = PieceOf(size - done);
        DWORD moved = 0;
        if (!move(done, piece, &moved)) {
            file->systemAt = kUnknown;
            break;
        }
        file->position += moved;
        file->systemAt = file->position;
        done += moved;
        if (moved != piece)
            break;
    }
    return done;
}

tmsize_t ReadDirect(TiffFile* file, uint8_t* bytes, tmsize_t size) {
    return Transfer(file, size, [&](tmsize_t at, DWORD piece, DWORD* got) {
        return ReadFile(file->handle, bytes + at, piece, got, nullptr);
    });
}

// Copies what the read-ahead block holds from the file's position on, up to `size` bytes.
tmsize_t ReadFromBlock(TiffFile* file, uint8_t* bytes, tmsize_t size) {
    if (file->position < file->aheadAt || file->position - file->aheadAt >= file->aheadSize)
        return 0;
    const size_t offset = static_cast<size_t>(file->position - file->aheadAt);
    const size_t count = std::min<uint64_t>(file->aheadSize - offset, static_cast<uint64_t>(size));
    memcpy(bytes, file->ahead.get() + offset, count);
    file->position += count;
    return static_cast<tmsize_t>(count);
}

// The block's memory, taken on first use; false when there is none to take.
bool HasBlock(TiffFile* file) {
    if (!file->ahead)
        file->ahead.reset(new (std::nothrow) uint8_t[kAheadSize]);
    return file->ahead != nullptr;
}

// Brings in the block that starts at the file's position; false when there is no room for one or
// the file's length is not known.
bool FillBlock(TiffFile* file) {
    // A read that meets the end costs the system a second call to find it; the length is asked
    // once and libtiff wants it anyway.
    const uint64_t length = KnownLength(file);
    if (!HasBlock(file) || file->length == kUnknown)
        return false;
    const uint64_t at = file->position;
    const size_t wanted = at < length ? static_cast<size_t>(std::min<uint64_t>(kAheadSize, length - at)) : 0;
    file->aheadAt = at;
    file->aheadSize = static_cast<size_t>(ReadDirect(file, file->ahead.get(), static_cast<tmsize_t>(wanted)));
    file->position = at; // the caller takes its bytes from the block
    return true;
}

tmsize_t ReadAt(thandle_t client, void* buffer, tmsize_t size) {
    TiffFile* file = FileOf(client);
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    tmsize_t done = ReadFromBlock(file, bytes, size);
    if (done == size)
        return done;
    if (!file->readAhead || size - done >= static_cast<tmsize_t>(kAheadSize) || !FillBlock(file))
        return done + ReadDirect(file, bytes + done, size - done);
    return done + ReadFromBlock(file, bytes + done, size - done);
}

// Keeps the block equal to the file after a write of `size` bytes at `at`: the bytes that overlap it
// are copied in; a small write elsewhere becomes the block; a failed write empties it.
void KeepBlockAfterWrite(TiffFile* file, uint64_t at, const uint8_t* bytes, tmsize_t size, bool written) {
    const uint64_t end = at + static_cast<uint64_t>(size);
    const uint64_t blockEnd = file->aheadAt + file->aheadSize;
    if (!written) {
        file->aheadSize = 0;
    } else if (file->aheadSize != 0 && at < blockEnd && end > file->aheadAt) {
        const uint64_t from = std::max(at, file->aheadAt), to = std::min(end, blockEnd);
        memcpy(file->ahead.get() + (from - file->aheadAt), bytes + (from - at), static_cast<size_t>(to - from));
    } else if (size <= static_cast<tmsize_t>(kAheadSize) && HasBlock(file)) {
        memcpy(file->ahead.get(), bytes, static_cast<size_t>(size));
        file->aheadAt = at;
        file->aheadSize = static_cast<size_t>(size);
    }
}

tmsize_t WriteAt(thandle_t client, void* buffer, tmsize_t size) {
    TiffFile* file = FileOf(client);
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    const uint64_t at = file->position;
    const tmsize_t done = Transfer(file, size, [&](tmsize_t offset, DWORD piece, DWORD* put) {
        return WriteFile(file->handle, bytes + offset, piece, put, nullptr);
    });
    KeepBlockAfterWrite(file, at, bytes, size, done == size);
    if (file->length != kUnknown)
        file->length = std::max(file->length, file->position);
    return done;
}

toff_t SeekTo(thandle_t client, toff_t offset, int whence) {
    TiffFile* file = FileOf(client);
    uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = file->position;
    else if (whence == SEEK_END)
        base = KnownLength(file);
    // Offsets are signed for SEEK_CUR and SEEK_END; no position lies below 0 or past 2^63 - 1.
    const int64_t delta = static_cast<int64_t>(offset);
    const uint64_t limit = static_cast<uint64_t>(INT64_MAX);
    if ((delta < 0 && static_cast<uint64_t>(-(delta + 1)) + 1 > base) ||
        (delta > 0 && static_cast<uint64_t>(delta) > limit - base))
        return static_cast<toff_t>(-1);
    file->position = base + static_cast<uint64_t>(delta);
    return file->position;
}

// Whether the header links to a first directory: libtiff writes the link once a directory is there.
bool HoldsDirectory(TiffFile* file) {
    uint8_t header[8] = {};
    file->position = 0;
    return ReadAt(file, header, 8) == 8 && (header[4] | header[5] | header[6] | header[7]) != 0;
}

int CloseFile(thandle_t client) {
    TiffFile* file = FileOf(client);
    const bool remove = !file->removeIfEmpty.empty() && !HoldsDirectory(file);
    const BOOL closed = CloseHandle(file->handle);
    if (remove)
        DeleteFileW(file->removeIfEmpty.c_str());
    delete file;
    return closed ? 0 : -1;
}

toff_t LengthOf(thandle_t client) {
    return KnownLength(FileOf(client));
}

// Inputs are read, never mapped: mapping costs server calls per file, and the pages of a mapped
// source would stay in the working set.
int NoMapping(thandle_t, void**, toff_t*) {
    return 0;
}

void NoUnmapping(thandle_t, void*, toff_t) {}

} // namespace

tmsize_t ReadInputFileBytes(TIFF* input, uint64_t offset, void* buffer, tmsize_t size) {
    TIFFReadWriteProc read = TIFFGetReadProc(input);
    TIFFSeekProc seek = TIFFGetSeekProc(input);
    thandle_t file = TIFFClientdata(input);
    if (!read || !seek || size < 0)
        return -1;
    const toff_t saved = seek(file, 0, SEEK_CUR);
    if (seek(file, offset, SEEK_SET) != offset)
        return -1;
    tmsize_t got = size ? read(file, buffer, size) : 0;
    seek(file, saved, SEEK_SET);
    return got;
}

bool ReadTiffValue(TIFF* tif, uint64_t offset, uint16_t* value) {
    if (ReadInputFileBytes(tif, offset, value, 2) != 2)
        return false;
    if (TIFFIsByteSwapped(tif))
        TIFFSwabShort(value);
    return true;
}

bool ReadTiffValue(TIFF* tif, uint64_t offset, uint32_t* value) {
    if (ReadInputFileBytes(tif, offset, value, 4) != 4)
        return false;
    if (TIFFIsByteSwapped(tif))
        TIFFSwabLong(value);
    return true;
}

bool ReadDirectoryLink(TIFF* tif, uint64_t diroff, uint32_t* next) {
    uint16_t entries = 0;
    return diroff != 0 && ReadTiffValue(tif, diroff, &entries) && ReadTiffValue(tif, diroff + 2 + 12ull * entries, next);
}

uint64_t InputFileSize(TIFF* input) {
    TIFFSizeProc size = TIFFGetSizeProc(input);
    return size ? size(TIFFClientdata(input)) : 0;
}

void DisableTiffMessages() {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
}

TIFF* TIFFOpenW(const wchar_t* path, const char* mode) {
    OpenKind kind;
    if (!path || !ClassifyMode(mode, &kind))
        return nullptr;

    HANDLE file = CreateFileW(path, kind.access, FILE_SHARE_READ, nullptr, kind.disposition, kind.attributes, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        TIFFErrorExt(0, kModule, "%ls: Cannot open", path);
        return nullptr;
    }

    return TiffOpenFile(file, mode);
}

TIFF* OpenTiffOutput(const wchar_t* path, const char* mode) {
    TIFF* tif = mode && mode[0] == 'w' ? TIFFOpenW(path, mode) : nullptr;
    if (tif)
        FileOf(TIFFClientdata(tif))->removeIfEmpty = path;
    return tif;
}

TIFF* TiffOpenFile(HANDLE file, const char* mode) {
    // An emptied or new file is known to be empty.
    const uint64_t length = mode[0] == 'w' ? 0 : kUnknown;
    const bool readOnly = mode[0] == 'r' && mode[1] != '+';
    TiffFile* client = new (std::nothrow) TiffFile{file, 0, kUnknown, length, readOnly, nullptr, 0, 0};
    TIFF* tif = client ? TIFFClientOpen("<unknown>", mode, client, ReadAt, WriteAt, SeekTo, CloseFile, LengthOf,
                                        NoMapping, NoUnmapping)
                       : nullptr;
    if (!tif) {
        CloseHandle(file);
        delete client;
        return nullptr;
    }
    if (TIFFIsBigTIFF(tif)) {
        TIFFClose(tif); // closes the OS file too
        return nullptr;
    }
    return tif;
}

bool SetTiffFileLength(TIFF* tif, uint64_t length) {
    if (TIFFGetSeekProc(tif) != SeekTo)
        return false;
    TiffFile* file = FileOf(TIFFClientdata(tif));
    FILE_END_OF_FILE_INFO end = {};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
    if (length > static_cast<uint64_t>(INT64_MAX) ||
        !SetFileInformationByHandle(file->handle, FileEndOfFileInfo, &end, sizeof end))
        return false;
    file->length = length;
    file->systemAt = kUnknown; // the system may have moved a pointer that lay past the new end
    file->aheadSize = 0;
    return true;
}
