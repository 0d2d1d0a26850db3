// Copying one TIFF page without decoding: a fixed set of tags, then raw strips or tiles.
#pragma once

#include <cstdint>
#include <tiffio.h>

#include "engine/OwnedBuffers.h"

struct CopyTagRow {
    uint16_t tag;
    int16_t count; // -1: as many values as the tag has
    TIFFDataType type;
};

inline constexpr int COPY_TAG_TABLE_SIZE = 12;
extern const CopyTagRow CopyTagTable[COPY_TAG_TABLE_SIZE];

// libtiff's functions for strips, or for tiles, so that one loop serves both layouts.
struct StrileOps {
    ttag_t byteCountTag;
    tmsize_t (*unitSize)(TIFF*);
    uint32_t (*unitCount)(TIFF*);
    tmsize_t (*readRaw)(TIFF*, uint32_t, void*, tmsize_t);
    tmsize_t (*writeRaw)(TIFF*, uint32_t, void*, tmsize_t);
    tmsize_t (*readEncoded)(TIFF*, uint32_t, void*, tmsize_t);
    tmsize_t (*writeEncoded)(TIFF*, uint32_t, void*, tmsize_t);
};
// The tile functions when tif's current directory is tiled, else the strip functions.
const StrileOps& StrileOpsOf(TIFF* tif);

// The byte count of the current directory's largest strip or tile, when the page has units and each
// of them lies inside the file and holds bytes; 0 for a page whose data cannot be read whole.
uint64_t LargestStoredUnit(TIFF* input);

// Copies the input's current directory into the output's new, empty directory:
// CopyPageTags, then the strips or tiles as stored, through `buffer`, grown to the largest of their
// byte counts. One buffer serves the raw copies of a whole operation: the one of the file that lives
// as long (TiffOutput's for the merge, TiffInput's for the split).
// 1 on success; 0 when a strip/tile failed, the page has none, or the buffer could not grow.
// Never writes the output directory.
int CopyPageRaw(TIFF* input, TIFF* output, TiffBuffer& buffer);
// Sets the fixed list of page tags that the input's current directory holds on the
// output's current directory; absent or refused tags are skipped.
void CopyPageTags(TIFF* input, TIFF* output);
void CopyTableTag(TIFF* input, TIFF* output, const CopyTagRow& row);
int CopyRawStrips(TIFF* input, TIFF* output, TiffBuffer& buffer);
int CopyRawTiles(TIFF* input, TIFF* output, TiffBuffer& buffer);
