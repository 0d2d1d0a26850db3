// Opening TIFF files by UTF-16 path, reading a handle's bytes and length through its own file
// procedures, and the engine-wide silencing of libtiff.
#pragma once

#include <cstdint>

#include <windows.h>

#include <tiffio.h>

// libtiff 4's Windows build exports a TIFFOpenW of its own, which lets other
// openers write to the file. Ours keeps read sharing only, so it links under
// another symbol; code that includes this header calls ours by the usual name.
#define TIFFOpenW VarnoltTIFFOpenW

// Modes: "r", "r+", "a", "w", followed by libtiff's option letters ("rc", "wb", "wl").
// The handle owns the OS file (opened with read sharing only); TIFFClose closes both.
// Null on a bad mode, an OS refusal, or a file that libtiff refuses; BigTIFF files
// are refused as well, since inputs are classic TIFF only.
TIFF* TIFFOpenW(const wchar_t* path, const char* mode);
// A new or emptied output file ("w", "wb", "wl"), as TIFFOpenW opens it, that is removed again when
// it is closed without a page: a TIFF without directories opens in no reader.
TIFF* OpenTiffOutput(const wchar_t* path, const char* mode);
// Hands a file opened already to libtiff, as TIFFOpenW does after opening it: the handle belongs to
// the TIFF handle, or is closed when libtiff refuses the file (or it is a BigTIFF).
TIFF* TiffOpenFile(HANDLE file, const char* mode);

// Sets the length of a file that TIFFOpenW or TiffOpenFile opened, cutting or extending it; the
// handle's procedures know its length without asking the system, so it changes only here.
// False for other handles and when the system refuses.
bool SetTiffFileLength(TIFF* tif, uint64_t length);

// Bytes of the file behind a handle, read through the handle's own client procedures; the file
// position is put back afterwards. libtiff 4 hands out the old-style JPEG table tags as file offsets
// and refuses raw strip reads on such pages, and it reads no directory entry that it does not know,
// so those bytes are read from the file itself. Returns the bytes read, or -1 when the seek fails.
tmsize_t ReadInputFileBytes(TIFF* input, uint64_t offset, void* buffer, tmsize_t size);
// A 16- or 32-bit value of the file at `offset`, read as ReadInputFileBytes reads and turned from the
// file's byte order; false when it cannot be read whole.
bool ReadTiffValue(TIFF* tif, uint64_t offset, uint16_t* value);
bool ReadTiffValue(TIFF* tif, uint64_t offset, uint32_t* value);
// The link to the next directory that the classic directory at `diroff` holds behind its entries;
// false when the directory's entry count or its link cannot be read, or `diroff` is 0.
bool ReadDirectoryLink(TIFF* tif, uint64_t diroff, uint32_t* next);
// Size of the input file as the handle's size procedure reports it. The procedures of TIFFOpenW's
// handles know it without asking the platform after the first time.
uint64_t InputFileSize(TIFF* input);

// Sets libtiff's error handler, then its warning handler, to none.
void DisableTiffMessages();
