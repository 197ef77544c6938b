// Small picture files written by the tests through the encoders of the same
// libraries, and the byte surgery that makes them broken or hostile.
#pragma once

#include <QImage>
#include <QRgb>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <iterator>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace picture_files {

// Holds everything write_png puts in a PNG file. The rows must number height, each holding the
// packed bytes of one row at this colour type and bit depth.
struct PngSpec {
    int width = 1, height = 1;
    int colour_type = PNG_COLOR_TYPE_RGB;
    int bit_depth = 8;
    // Packed rows as the format stores them (already bit-packed or 16-bit
    // big-endian); one row of rowbytes per line.
    std::vector<std::vector<unsigned char>> rows;
    bool has_bkgd = false;
    // Written only when has_bkgd is set.
    png_color_16 bkgd{};
    // An empty palette or trns writes no PLTE or tRNS chunk.
    std::vector<png_color> palette;
    std::vector<png_byte> trns;  // palette alpha
    bool header_only = false;    // IHDR written, no image data
    bool interlaced = false;
};

// Returns false when the file cannot be opened or libpng reports an error. Otherwise it writes the
// chunks in the order IHDR, PLTE, tRNS, bKGD, then image data and end.
inline bool write_png(const std::string& path, const PngSpec& s)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on any error from the calls below. The structures are destroyed, the
    // file is closed and false is returned, leaving whatever was already written on disk.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    // Raises the width and height libpng accepts to the largest signed 32-bit value, so large
    // sizes in a spec are written as given.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(s.width), static_cast<png_uint_32>(s.height), s.bit_depth,
                 s.colour_type, s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty())
        png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
    if (!s.trns.empty())
        png_set_tRNS(png, info, s.trns.data(), static_cast<int>(s.trns.size()), nullptr);
    if (s.has_bkgd)
        png_set_bKGD(png, info, &s.bkgd);
    png_write_info(png, info);
    // With header_only, the file ends after the header chunks and carries no IDAT or IEND.
    if (!s.header_only) {
        std::vector<png_bytep> rows;
        for (const auto& row : s.rows)
            rows.push_back(const_cast<png_bytep>(row.data()));
        // png_write_image makes the Adam7 passes itself when interlacing is set; it reads one
        // pointer per row for height rows.
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return true;
}

// A picture of one colour, RGB or RGBA.
inline PngSpec png_solid(int width, int height, QRgb colour, bool alpha)
{
    // Each pixel is red, green, blue, then alpha when alpha is set. qRgba(10,20,30,40) with alpha
    // at width 2 gives the row 10,20,30,40,10,20,30,40, copied height times.
    PngSpec s;
    s.width = width;
    s.height = height;
    s.colour_type = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    std::vector<unsigned char> row;
    for (int x = 0; x < width; ++x) {
        row.push_back(static_cast<unsigned char>(qRed(colour)));
        row.push_back(static_cast<unsigned char>(qGreen(colour)));
        row.push_back(static_cast<unsigned char>(qBlue(colour)));
        if (alpha)
            row.push_back(static_cast<unsigned char>(qAlpha(colour)));
    }
    s.rows.assign(static_cast<std::size_t>(height), row);
    return s;
}

// A JPEG of one colour (grey: 1 component; CMYK: 4).
inline bool write_jpeg(const std::string& path, int width, int height, J_COLOR_SPACE space, QRgb colour,
                       int quality = 100, const std::vector<jpeg_scan_info>* scans = nullptr)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    // Grey takes one byte per pixel, CMYK four, and every other space three.
    c.input_components = space == JCS_GRAYSCALE ? 1 : space == JCS_CMYK ? 4 : 3;
    c.in_color_space = space;
    // jpeg_set_defaults needs the colour space already set, and it clears scan_info, so the custom
    // scan script is set only after it.
    jpeg_set_defaults(&c);
    // TRUE keeps the quantisation tables within baseline limits at any quality.
    jpeg_set_quality(&c, quality, TRUE);
    if (scans) {
        c.scan_info = scans->data();
        c.num_scans = static_cast<int>(scans->size());
    }
    jpeg_start_compress(&c, TRUE);
    // The picture has one colour, so one row is built and written for every scanline.
    std::vector<unsigned char> row;
    for (int x = 0; x < width; ++x) {
        if (space == JCS_GRAYSCALE) {
            row.push_back(static_cast<unsigned char>(qRed(colour)));
        } else {
            row.push_back(static_cast<unsigned char>(qRed(colour)));
            row.push_back(static_cast<unsigned char>(qGreen(colour)));
            row.push_back(static_cast<unsigned char>(qBlue(colour)));
            // For CMYK, the red, green and blue values become the first three components and the
            // fourth is zero.
            if (space == JCS_CMYK)
                row.push_back(0);
        }
    }
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
    return true;
}

// A progressive scan script: for each of the components, the DC values
// and then every AC coefficient alone, each sent first at a coarse point
// transform and then refined bit by bit (steps + 1 scans per band).
inline std::vector<jpeg_scan_info> jpeg_many_scans(int components, int steps)
{
    // With components 1 and steps 2, each band gives three scans: Ah 0 Al 2, then Ah 2 Al 1, then
    // Ah 1 Al 0. The DC band and the 63 AC bands give 192 scans in all.
    std::vector<jpeg_scan_info> scans;
    auto band = [&](int c, int ss, int se) {
        jpeg_scan_info s{};
        s.comps_in_scan = 1;
        s.component_index[0] = c;
        s.Ss = ss;
        s.Se = se;
        s.Ah = 0;
        s.Al = steps;
        scans.push_back(s);
        for (int a = steps - 1; a >= 0; --a) {
            s.Ah = a + 1;
            s.Al = a;
            scans.push_back(s);
        }
    };
    // Every component's DC scans come before any AC scan, as a progressive script requires.
    for (int c = 0; c < components; ++c)
        band(c, 0, 0);
    for (int c = 0; c < components; ++c)
        for (int k = 1; k < 64; ++k)
            band(c, k, k);
    return scans;
}

// Describes one GIF image. Pixels must hold width times height indexes. A transparent value below
// zero means no transparent index, and delay is in hundredths of a second as GIF counts it.
struct GifFrame {
    int left = 0, top = 0, width = 1, height = 1;
    bool interlace = false;
    std::vector<GifPixelType> pixels;  // width x height indexes, top to bottom
    std::vector<QRgb> local_map;       // empty: the global map
    bool has_control = true;           // a graphic-control extension before it
    int delay = 10;
    int transparent = -1;
    int disposal = 0;
};

inline ColorMapObject* gif_map(const std::vector<QRgb>& colours)
{
    // Rounds the entry count up to a power of two, at least 2. Three colours give four entries;
    // the extra entry stays black, because the vector is zero-filled.
    int size = 2;
    while (size < static_cast<int>(colours.size()))
        size *= 2;
    std::vector<GifColorType> c(static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < colours.size(); ++i)
        c[i] = GifColorType{static_cast<GifByteType>(qRed(colours[i])), static_cast<GifByteType>(qGreen(colours[i])),
                            static_cast<GifByteType>(qBlue(colours[i]))};
    return GifMakeMapObject(size, c.data());
}

inline bool write_gif(const std::string& path, int width, int height, const std::vector<QRgb>& global,
                      int background, const std::vector<GifFrame>& frames)
{
    int error = 0;
    GifFileType* g = EGifOpenFileName(path.c_str(), false, &error);
    if (!g)
        return false;
    // Marks the file as GIF89a, the version that carries graphic-control extensions.
    EGifSetGifVersion(g, true);
    ColorMapObject* gmap = global.empty() ? nullptr : gif_map(global);
    bool ok = EGifPutScreenDesc(g, width, height, 8, background, gmap) == GIF_OK;
    for (const GifFrame& fr : frames) {
        // Once any call has failed, no further frame or line is written, but the file is still
        // closed below.
        if (!ok)
            break;
        if (fr.has_control) {
            // Packs disposal into bits 2 to 4 and the transparency flag into bit 0; the delay
            // follows low byte first. Disposal 2 with transparent 3 and delay 300 gives 9, 44, 1,
            // 3.
            GifByteType ext[4] = {static_cast<GifByteType>(((fr.disposal & 7) << 2) | (fr.transparent >= 0 ? 1 : 0)),
                                  static_cast<GifByteType>(fr.delay & 0xff),
                                  static_cast<GifByteType>(fr.delay >> 8),
                                  static_cast<GifByteType>(fr.transparent >= 0 ? fr.transparent : 0)};
            ok = EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK;
        }
        ColorMapObject* lmap = fr.local_map.empty() ? nullptr : gif_map(fr.local_map);
        ok = ok && EGifPutImageDesc(g, fr.left, fr.top, fr.width, fr.height, fr.interlace, lmap) == GIF_OK;
        if (lmap)
            GifFreeMapObject(lmap);
        std::vector<int> order;
        if (fr.interlace) {
            // Lines go out in GIF's four interlace passes. For a height of 10, the order is 0, 8,
            // 4, 2, 6, 1, 3, 5, 7, 9.
            const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int p = 0; p < 4; ++p)
                for (int y = start[p]; y < fr.height; y += step[p])
                    order.push_back(y);
        } else {
            for (int y = 0; y < fr.height; ++y)
                order.push_back(y);
        }
        for (int y : order) {
            if (!ok)
                break;
            // Copies row y out of the frame's top-to-bottom pixel vector.
            std::vector<GifPixelType> row(fr.pixels.begin() + y * fr.width, fr.pixels.begin() + (y + 1) * fr.width);
            ok = EGifPutLine(g, row.data(), fr.width) == GIF_OK;
        }
    }
    if (gmap)
        GifFreeMapObject(gmap);
    EGifCloseFile(g, &error);
    return ok;
}

inline GifFrame gif_solid(int left, int top, int width, int height, GifPixelType index, int delay = 10)
{
    GifFrame f;
    f.left = left;
    f.top = top;
    f.width = width;
    f.height = height;
    f.pixels.assign(static_cast<std::size_t>(width * height), index);
    f.delay = delay;
    return f;
}

inline void put_le32(unsigned char* p, std::uint32_t v)
{
    // Little-endian: 310 becomes the bytes 54, 1, 0, 0.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The picture as a 24-bit BMP file, bottom-up, rows padded to 4 bytes.
inline bool write_bmp(const std::string& path, const QImage& picture)
{
    // BGR888 already holds each pixel in blue, green, red order, as BMP stores it.
    const QImage bgr = picture.convertToFormat(QImage::Format_BGR888);
    if (bgr.isNull())
        return false;
    const int w = bgr.width(), h = bgr.height();
    // Each row is padded up to a multiple of 4 bytes: width 5 needs 15 bytes and gets a stride of
    // 18.
    const std::uint32_t stride = static_cast<std::uint32_t>((w * 3 + 3) / 4 * 4);
    const std::uint32_t image_size = stride * static_cast<std::uint32_t>(h);
    // The buffer starts zeroed, so padding bytes and the header fields left unset, compression
    // among them, are zero.
    std::vector<unsigned char> bytes(54 + image_size, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    put_le32(&bytes[2], 54 + image_size);
    put_le32(&bytes[10], 54);
    put_le32(&bytes[14], 40);
    put_le32(&bytes[18], static_cast<std::uint32_t>(w));
    // The height is stored as positive, which in BMP means the rows run from the bottom up.
    put_le32(&bytes[22], static_cast<std::uint32_t>(h));
    bytes[26] = 1;
    bytes[28] = 24;
    put_le32(&bytes[34], image_size);
    for (int y = 0; y < h; ++y)
        std::copy_n(bgr.constScanLine(h - 1 - y), w * 3, bytes.begin() + 54 + y * stride);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // False when opening or writing the output failed.
    return static_cast<bool>(out);
}

inline std::vector<unsigned char> read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector.
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The file cut to its first n bytes.
inline void truncate_to(const std::string& path, std::size_t n)
{
    std::vector<unsigned char> b = read_bytes(path);
    // An n past the file's end keeps the whole file.
    b.resize(std::min(n, b.size()));
    write_bytes(path, b);
}

// A JPEG cut just after the start of its scan: the header is whole, the
// picture's data is not.
inline bool jpeg_cut_in_scan(const std::string& path)
{
    std::vector<unsigned char> b = read_bytes(path);
    // Looks for the first start-of-scan marker, 0xFF 0xDA.
    for (std::size_t i = 0; i + 1 < b.size(); ++i) {
        if (b[i] == 0xFF && b[i + 1] == 0xDA) {
            // Skips the marker, then the scan header's big-endian length, which counts its own two
            // bytes, then two more bytes. A marker at 600 with length 12 gives a cut at 616,
            // keeping the header and two bytes of entropy data.
            const std::size_t cut = i + 2 + (static_cast<std::size_t>(b[i + 2]) << 8 | b[i + 3]) + 2;
            // When the cut would not shorten the file, nothing is written and false is returned.
            if (cut >= b.size())
                return false;
            b.resize(cut);
            write_bytes(path, b);
            return true;
        }
    }
    return false;
}

// A GIF's logical screen size rewritten (bytes 6 to 9).
inline void gif_set_screen(const std::string& path, int width, int height)
{
    std::vector<unsigned char> b = read_bytes(path);
    // A file shorter than 10 bytes is left as it is.
    if (b.size() < 10)
        return;
    // Both sizes are stored low byte first; only their low 16 bits are kept.
    b[6] = static_cast<unsigned char>(width);
    b[7] = static_cast<unsigned char>(width >> 8);
    b[8] = static_cast<unsigned char>(height);
    b[9] = static_cast<unsigned char>(height >> 8);
    write_bytes(path, b);
}

// A baseline JPEG's frame size rewritten (in its SOF0 segment).
inline bool jpeg_set_size(const std::string& path, int width, int height)
{
    std::vector<unsigned char> b = read_bytes(path);
    // Stops at the first SOF0 marker. After the marker and its length and precision bytes come the
    // big-endian height and then the width. A file without SOF0, such as a progressive one, gives
    // false.
    for (std::size_t i = 0; i + 9 < b.size(); ++i) {
        if (b[i] == 0xFF && b[i + 1] == 0xC0) {
            b[i + 5] = static_cast<unsigned char>(height >> 8);
            b[i + 6] = static_cast<unsigned char>(height);
            b[i + 7] = static_cast<unsigned char>(width >> 8);
            b[i + 8] = static_cast<unsigned char>(width);
            write_bytes(path, b);
            return true;
        }
    }
    return false;
}

}  // namespace picture_files
