// The one JPEG compressor of the tests: a stream made with libjpeg from the caller's pixels, with the
// colour spaces, markers, density, sampling, restart intervals and scan layout that a test asks for.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

namespace fixtures {

struct JpegImage {
    int width = 16;
    int height = 8;
    J_COLOR_SPACE input = JCS_RGB;      // JCS_GRAYSCALE, JCS_RGB or JCS_CMYK
    J_COLOR_SPACE stored = JCS_UNKNOWN; // JCS_UNKNOWN: the library's default for the input
    bool jfif = true;                   // a JFIF marker (APP0)
    uint8_t densityUnit = 0;
    uint16_t xDensity = 1;
    uint16_t yDensity = 1;
    bool progressive = false;
    size_t exifBytes = 0; // size of an APP1 "Exif" segment, 0 for none
    int quality = 0;      // 0: the library's default (75)
    int hSampling = 0;    // sampling factors of the first component, 0: the library's default
    int vSampling = 0;
    int restartRows = 0; // MCU rows per restart interval, 0 for none
    std::vector<jpeg_scan_info> scans; // a scan script of the caller's, empty for the library's
};

inline int ComponentsOf(J_COLOR_SPACE space) {
    return space == JCS_GRAYSCALE ? 1 : space == JCS_CMYK ? 4 : 3;
}

[[noreturn]] inline void JpegMakerErrorExit(j_common_ptr cinfo) {
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    throw std::runtime_error(message);
}

// pixels: width × height samples of ComponentsOf(jpeg.input) components each, row by row.
inline std::vector<uint8_t> MakeJpeg(const JpegImage& jpeg, const std::vector<uint8_t>& pixels) {
    jpeg_compress_struct cinfo = {};
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    err.error_exit = JpegMakerErrorExit;
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);

    cinfo.image_width = jpeg.width;
    cinfo.image_height = jpeg.height;
    cinfo.input_components = ComponentsOf(jpeg.input);
    cinfo.in_color_space = jpeg.input;
    jpeg_set_defaults(&cinfo);
    if (jpeg.stored != JCS_UNKNOWN)
        jpeg_set_colorspace(&cinfo, jpeg.stored);
    if (jpeg.quality > 0)
        jpeg_set_quality(&cinfo, jpeg.quality, TRUE);
    cinfo.write_JFIF_header = jpeg.jfif ? TRUE : FALSE;
    cinfo.density_unit = jpeg.densityUnit;
    cinfo.X_density = jpeg.xDensity;
    cinfo.Y_density = jpeg.yDensity;
    if (jpeg.hSampling > 0)
        cinfo.comp_info[0].h_samp_factor = jpeg.hSampling;
    if (jpeg.vSampling > 0)
        cinfo.comp_info[0].v_samp_factor = jpeg.vSampling;
    cinfo.restart_in_rows = jpeg.restartRows;
    if (jpeg.progressive)
        jpeg_simple_progression(&cinfo);
    if (!jpeg.scans.empty()) {
        cinfo.scan_info = jpeg.scans.data();
        cinfo.num_scans = static_cast<int>(jpeg.scans.size());
    }

    jpeg_start_compress(&cinfo, TRUE);
    if (jpeg.exifBytes > 0) {
        std::vector<JOCTET> exif(jpeg.exifBytes, 0x5A);
        memcpy(exif.data(), "Exif\0\0", jpeg.exifBytes < 6 ? jpeg.exifBytes : 6);
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif.data(), static_cast<unsigned int>(exif.size()));
    }
    const size_t stride = static_cast<size_t>(jpeg.width) * cinfo.input_components;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + cinfo.next_scanline * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> stream(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    free(buffer);
    return stream;
}

} // namespace fixtures
