// State of one open input TIFF: its page table, per-page tile tables and the
// parameters of the page that is currently set up.
#pragma once

#include <cstdint>
#include <tiffio.h>

// Module name under which the page reader reports through TIFFError/TIFFWarning.
inline constexpr char T2P_MODULE[] = "Quorvanpeck";

// color_space flags
#define COLOR_BILEVEL 0x1
#define COLOR_GRAY 0x2
#define COLOR_RGB 0x4
#define COLOR_CMYK 0x8
#define COLOR_LAB 0x10
#define COLOR_PALETTE 0x1000

// sample_conversion flags
#define CONVERT_UNASSOC_ALPHA 0x2
#define CONVERT_ASSOC_ALPHA 0x4
#define CONVERT_YCBCR_TO_RGB 0x8
#define CONVERT_LAB_SIGNED 0x40
#define CONVERT_INTERLEAVE 0x100

// transfer_mode
#define MODE_RAW_COPY 1
#define MODE_REENCODE 2

// out_compression
#define OUTPUT_NONE 0
#define OUTPUT_GROUP4 1
#define OUTPUT_JPEG 2
#define OUTPUT_DEFLATE 4

// Size of the JPEG header buffer made for an old-style JPEG page.
#define OJPEG_HEADER_SIZE 2048

struct T2P_PAGE {
    tdir_t directory;    // index of the page's directory in file order
    uint32_t number;     // sort number
    uint32_t tile_count; // TIFFNumberOfTiles when tiled, else 0
    uint64_t offset;     // where the directory lies in the file, to tell that it is the current one
};

// A tile_count of 0 means the page is not tiled.
struct T2P_TILE_TABLE {
    uint32_t tile_count; // with separate planes: the tiles of one component
    uint32_t tile_width;
    uint32_t tile_length;
    uint32_t tiles_across;
    uint32_t tiles_down;
    uint32_t edge_tile_width;
    uint32_t edge_tile_length;
};

struct T2P {
    int32_t error_flag;
    T2P_PAGE* tiff_pages;
    T2P_TILE_TABLE* tiff_tiles;
    uint32_t page_count; // 32 bits: libtiff reads files of more than 65,535 directories
    uint16_t compression;
    uint16_t photometric;
    uint16_t fill_order;
    uint16_t bits_per_sample;
    uint16_t samples_per_pixel;
    uint16_t planar_config;
    uint32_t image_width;
    uint32_t image_length;
    float x_resolution;
    float y_resolution;
    uint32_t data_offset;
    int32_t data_size;
    TIFFReadWriteProc saved_read_proc;
    TIFFReadWriteProc saved_write_proc;
    TIFFSeekProc saved_seek_proc;
    uint32_t color_space;
    uint32_t out_compression;
    uint32_t transfer_mode;
    uint32_t sample_conversion;
    uint32_t current_page;
    unsigned char* ojpeg_header; // OJPEG_HEADER_SIZE bytes from _TIFFmalloc, or null
    uint32_t ojpeg_header_length;
    uint32_t ojpeg_stream_length;
    int32_t chain_broken; // the directory chain goes on to a directory that cannot be read
};

// Zero-filled state from _TIFFmalloc; null when memory is short.
T2P* t2p_init();
// Builds the page table and the tile tables; failure shows in error_flag.
void t2p_read_tiff_init(T2P* t2p, TIFF* input);
// qsort order of two T2P_PAGE entries: by number, then by directory.
int ComparePages(const void* left, const void* right);
// Releases the tables, ojpeg_header and the state itself; null is allowed.
void FreeT2P(T2P* t2p);

// Per-page set-up of the page at current_page.
void t2p_read_tiff_image(T2P* t2p, TIFF* input);
// Both resolutions become 0 when either is below 20 dots per inch.
void ClampLowResolution(T2P* t2p);
