#include "engine/TiffOpenW.h"

#include <algorithm>
#include <cstdint>
#include <new>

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
struct TiffFile {
    HANDLE handle;
    uint64_t position;   // where libtiff reads or writes next
    uint64_t systemAt;   // where the system's file pointer is, or kUnknown
    uint64_t length;     // or kUnknown until libtiff first asks for it
};

constexpr uint64_t kUnknown = UINT64_MAX;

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

tmsize_t ReadAt(thandle_t client, void* buffer, tmsize_t size) {
    TiffFile* file = FileOf(client);
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    return Transfer(file, size, [&](tmsize_t at, DWORD piece, DWORD* got) {
        return ReadFile(file->handle, bytes + at, piece, got, nullptr);
    });
}

tmsize_t WriteAt(thandle_t client, void* buffer, tmsize_t size) {
    TiffFile* file = FileOf(client);
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    const tmsize_t done = Transfer(file, size, [&](tmsize_t at, DWORD piece, DWORD* put) {
        return WriteFile(file->handle, bytes + at, piece, put, nullptr);
    });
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

int CloseFile(thandle_t client) {
    TiffFile* file = FileOf(client);
    const BOOL closed = CloseHandle(file->handle);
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

TIFF* TiffOpenFile(HANDLE file, const char* mode) {
    // An emptied or new file is known to be empty.
    const uint64_t length = mode[0] == 'w' ? 0 : kUnknown;
    TiffFile* client = new (std::nothrow) TiffFile{file, 0, kUnknown, length};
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
    return true;
}
