// Building one multi-page TIFF from TIFF, JPEG, BMP, GIF and PNG files.
#pragma once

#include <windows.h>

#include <tiffio.h>

#include "engine/TiffHandles.h"

// Closes the file that `out` holds, then makes it hold a little-endian output file, emptied when it
// exists and removed when it closes without a page; false when it cannot be created.
bool OpenMergeOutput(TiffOutput& out, const wchar_t* path);

// Appends every page of the file, chosen by its first four bytes; TRUE when all were added.
// Logs a TIFF that cannot be read, an unknown kind and a TIFF without pages.
BOOL MergeAddFile(TiffOutput& out, const wchar_t* path);

// An input file of MergeAddFile, whose first bytes chose its adder.
class MergeInputFile;

// The adders of MergeAddFile, one per kind of file.
BOOL MergeTiffFile(TiffOutput& out, MergeInputFile& file);
BOOL MergeAddJpegFile(TiffOutput& out, MergeInputFile& file);
BOOL MergeAddImageFile(TiffOutput& out, MergeInputFile& file);

// Appends the input's page that t2p_read_tiff_image made current; non-zero when it counts as added.
int MergeCopyPage(TiffInput& in, TiffOutput& out);

typedef BOOL (*MergeAdder)(TiffOutput& out, MergeInputFile& file);

// The file kinds by their leading bytes, tested in table order, each with the way it is added.
struct MergeSignature {
    int offset;        // first byte compared
    const char* bytes; // compared bytes
    int length;        // 2 or 3
    MergeAdder adder;
};
inline constexpr int MERGE_SIGNATURE_COUNT = 6;
extern const MergeSignature MergeSignatures[MERGE_SIGNATURE_COUNT];

// The adder for a file that begins with these four bytes, or null.
MergeAdder FindMergeAdder(const BYTE head[4]);

// JPEG pages (old-style or new) in grey or YCbCr are the ones rewritten as one whole JPEG stream.
inline bool IsJpegCompression(uint16_t compression) {
    return compression == COMPRESSION_OJPEG || compression == COMPRESSION_JPEG;
}
inline bool IsJpegStreamPhotometric(uint16_t photometric) {
    return photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK ||
           photometric == PHOTOMETRIC_YCBCR;
}
