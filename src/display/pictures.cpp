/*
 * Decodes BMP, PNG, JPEG and GIF files into QImages and reads their sizes, choosing the decoder by
 * the file's extension. Each loader opens a file only when stat reports a regular file, and it
 * refuses sizes beyond kImgMaxSide and kImgMaxPixels. PNG and JPEG library errors longjmp back
 * into a step function that returns 0. Its run wrapper then releases the library's structures, and
 * the loader frees the pixel block. A GIF yields only its first shown frame, composed over a
 * canvas filled with the key colour, and finish converts any result to RGB32 when the device kind
 * is asked for. Fitting, copying, keying and scaling helpers work on the decoded images.
 */
#include "display/pictures.h"

#include <QImageReader>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/stat.h>

#include <gif_lib.h>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "core/files.h"
#include "core/text_buffer.h"

namespace {

// A row of 24-bit pixels padded to a multiple of 4 bytes.
int stride24(int width)
{
    // Width 5 takes 15 bytes, which rounds up to 16.
    return (width * 3 + 3) & ~3;
}

bool size_allowed(long long width, long long height)
{
    // The product is taken in long long so large sides cannot overflow int; a zero or negative
    // side is refused.
    return width > 0 && height > 0 && width <= kImgMaxSide && height <= kImgMaxSide &&
           width * height <= kImgMaxPixels;
}

bool ends_with_nocase(const std::string& name, const char* ext)
{
    const std::size_t n = std::strlen(ext);
    // Compares the suffix without regard to case, so "photo.PNG" matches ".png".
    return name.size() >= n && text_equal_nocase(std::string_view(name).substr(name.size() - n), ext);
}

// Only a plain file is read as a picture: a named pipe would hold the
// program in its open or its reads, and a device may never end.
bool plain_file(const std::string& name)
{
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file passes.
    return !name.empty() && ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The destructor closes the file, so each return path of a run function closes it. The handle is
// null when the name is not a regular file or does not open.
struct File {
    std::FILE* f = nullptr;
    explicit File(const std::string& name, const char* mode)
        : f(plain_file(name) ? std::fopen(name.c_str(), mode) : nullptr)
    {
    }
    ~File()
    {
        if (f)
            std::fclose(f);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
};

// The kind the caller asked for: the decoded pixels, or the screen's format.
void finish(QImage& out, QImage&& image, int kind)
{
    if (image.isNull()) {
        out = QImage();
        return;
    }
    // Every other kind keeps the decoded format as it is.
    out = kind == kImgDevice ? image.convertToFormat(QImage::Format_RGB32) : std::move(image);
}

// An image over a block from malloc, which it frees when the last copy goes.
QImage image_over(unsigned char* block, int width, int height, int stride, QImage::Format format)
{
    // The image frees the block through std::free once its last copy goes. When the image could
    // not be made, the block is freed here, so callers never free it after this call.
    QImage image(block, width, height, stride, format, std::free, block);
    if (image.isNull())
        std::free(block);
    return image;
}

// ---- PNG ----
// The library reports errors and warnings by jumping back to the recovery
// point of the read; only plain values live in the frames it jumps over.

struct PngRead {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::jmp_buf jump;
    // Non-zero stops the read once the header's size has been checked.
    int size_only = 0;
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, colour_type = 0;
    // Alpha is blended over this colour; it stays black when the file has no bKGD chunk.
    unsigned char bg[3] = {0, 0, 0};   // red, green, blue
    // Left set on failure too; the loader frees it.
    unsigned char* pixels = nullptr;   // rowbytes x height, from malloc
    // Freed by png_run, whatever the outcome.
    png_bytep* rows = nullptr;
    std::size_t rowbytes = 0;
    int channels = 0;
};

// Never returns: it jumps to the setjmp in png_read_steps, which then returns 0. The PngRead lives
// in the caller's frame, so its pointers survive the jump for cleanup.
[[noreturn]] void img_png_error_jump(png_structp png, png_const_charp)
{
    auto* r = static_cast<PngRead*>(png_get_error_ptr(png));
    std::longjmp(r->jump, 1);
}

void img_png_warning_jump(png_structp png, png_const_charp message)
{
    // Warnings are treated as errors, so any warning abandons the read.
    img_png_error_jump(png, message);
}

// Steps 1 to 3 (the size), then the pixels. 1 done, 0 failed.
int png_read_steps(PngRead& r)
{
    unsigned char sig[8];
    if (std::fread(sig, 1, 8, r.file) != 8 || png_sig_cmp(sig, 0, 8) != 0)
        return 0;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!r.png)
        return 0;
    png_set_error_fn(r.png, &r, img_png_error_jump, img_png_warning_jump);
    r.info = png_create_info_struct(r.png);
    if (!r.info)
        return 0;
    // After a jump, the read struct, the info struct and any allocated blocks stay in r for
    // png_run and the loader to release.
    if (setjmp(r.jump))
        return 0;
    // The library refuses headers over the side limit itself; size_allowed below also caps the
    // pixel count.
    png_set_user_limits(r.png, kImgMaxSide, kImgMaxSide);
    png_init_io(r.png, r.file);
    png_set_sig_bytes(r.png, 8);
    png_read_info(r.png, r.info);
    png_get_IHDR(r.png, r.info, &r.width, &r.height, &r.bit_depth, &r.colour_type, nullptr, nullptr,
                 nullptr);
    if (!size_allowed(r.width, r.height))
        return 0;
    if (r.size_only)
        return 1;

    png_color_16p bkgd = nullptr;
    if (png_get_bKGD(r.png, r.info, &bkgd) && bkgd) {
        // A 16-bit background keeps its high byte: red 0xABCD becomes 0xAB.
        if (r.bit_depth == 16) {
            r.bg[0] = static_cast<unsigned char>(bkgd->red >> 8);
            r.bg[1] = static_cast<unsigned char>(bkgd->green >> 8);
            r.bg[2] = static_cast<unsigned char>(bkgd->blue >> 8);
        } else if ((r.colour_type & PNG_COLOR_MASK_COLOR) || r.bit_depth == 8) {
            if (r.colour_type & PNG_COLOR_MASK_COLOR) {
                r.bg[0] = static_cast<unsigned char>(bkgd->red);
                r.bg[1] = static_cast<unsigned char>(bkgd->green);
                r.bg[2] = static_cast<unsigned char>(bkgd->blue);
            } else {
                r.bg[0] = r.bg[1] = r.bg[2] = static_cast<unsigned char>(bkgd->gray);
            }
            // A palette image names its background by index.
            if (r.colour_type == PNG_COLOR_TYPE_PALETTE) {
                png_colorp palette = nullptr;
                int count = 0;
                if (png_get_PLTE(r.png, r.info, &palette, &count) && bkgd->index < count) {
                    r.bg[0] = palette[bkgd->index].red;
                    r.bg[1] = palette[bkgd->index].green;
                    r.bg[2] = palette[bkgd->index].blue;
                }
            }
        } else {
            // Low-depth greys are scaled to 0..255. At depth 2, value 3 gives 255; at depth 4,
            // value 10 gives 170.
            const int scale = r.bit_depth == 1 ? 255 : r.bit_depth == 2 ? 85 : 17;
            const int grey = (bkgd->gray & ((1 << r.bit_depth) - 1)) * scale;
            r.bg[0] = r.bg[1] = r.bg[2] = static_cast<unsigned char>(grey);
        }
    }

    // Palettes, low-depth greys and tRNS transparency are expanded to full 8-bit channels. With
    // the two steps below, the rows come out as RGB or RGBA.
    if (r.colour_type == PNG_COLOR_TYPE_PALETTE ||
        (r.colour_type == PNG_COLOR_TYPE_GRAY && r.bit_depth < 8) ||
        png_get_valid(r.png, r.info, PNG_INFO_tRNS))
        png_set_expand(r.png);
    if (r.bit_depth == 16)
        png_set_strip_16(r.png);
    if (r.colour_type == PNG_COLOR_TYPE_GRAY || r.colour_type == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(r.png);
    double gamma = 0;
    // Corrects with a screen gamma of 2.2 against the file's own gamma, only when the file states
    // one.
    if (png_get_gAMA(r.png, r.info, &gamma))
        png_set_gamma(r.png, 2.2, gamma);
    // Interlaced files are read whole: the library puts the passes together.
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    r.rowbytes = png_get_rowbytes(r.png, r.info);
    r.channels = png_get_channels(r.png, r.info);
    // Any other layout is refused, and the rowbytes check makes sure each row holds width ×
    // channels bytes for the copy in img_load_png.
    if ((r.channels != 3 && r.channels != 4) || r.rowbytes < r.width * static_cast<std::size_t>(r.channels))
        return 0;
    r.pixels = static_cast<unsigned char*>(std::malloc(r.rowbytes * r.height));
    r.rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * r.height));
    if (!r.pixels || !r.rows)
        return 0;
    for (png_uint_32 y = 0; y < r.height; ++y)
        r.rows[y] = r.pixels + y * r.rowbytes;
    png_read_image(r.png, r.rows);
    png_read_end(r.png, nullptr);
    return 1;
}

// Runs the read on the file; the library's structures are released here.
int png_run(const std::string& name, PngRead& r)
{
    File file(name, "rb");
    if (!file.f)
        return 0;
    r.file = file.f;
    const int ok = png_read_steps(r);
    // Runs even after a jump. The info struct is passed only when it was created.
    if (r.png)
        png_destroy_read_struct(&r.png, r.info ? &r.info : nullptr, nullptr);
    // The row table is freed here; the pixels are left for the caller.
    std::free(r.rows);
    r.rows = nullptr;
    return ok;
}

// ---- JPEG ----

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

[[noreturn]] void img_jpeg_error_jump(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// A file that ends before its picture does is refused rather than shown
// with its missing part made up; other warnings stay quiet.
void img_jpeg_message(j_common_ptr cinfo, int level)
{
    // Per libjpeg, a negative level is a warning. Only the premature-end warning aborts the read;
    // all other messages are dropped.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
        img_jpeg_error_jump(cinfo);
}

// A progressive file may split its picture into any number of scans, each
// costing a pass over the whole picture; real files use a dozen or so.
constexpr int kJpegMaxScans = 1000;

void img_jpeg_progress(j_common_ptr cinfo)
{
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    // The library calls this monitor while it reads. A progressive file past 1000 scans is
    // abandoned.
    if (d->input_scan_number > kJpegMaxScans)
        img_jpeg_error_jump(cinfo);
}

struct JpegRead {
    std::FILE* file = nullptr;
    jpeg_decompress_struct cinfo;
    jpeg_progress_mgr progress;
    JpegError err;
    // jpeg_destroy_decompress runs only once this is set by jpeg_create_decompress.
    int created = 0;
    int size_only = 0;
    int width = 0, height = 0, components = 0, stride = 0;
    unsigned char* pixels = nullptr;  // from malloc
};

int jpeg_read_steps(JpegRead& r)
{
    // The jump handlers and the setjmp come before the creation, so errors while creating also
    // land back here.
    r.cinfo.err = jpeg_std_error(&r.err.mgr);
    r.err.mgr.error_exit = img_jpeg_error_jump;
    r.err.mgr.emit_message = img_jpeg_message;
    if (setjmp(r.err.jump))
        return 0;
    jpeg_create_decompress(&r.cinfo);
    r.created = 1;
    r.progress = jpeg_progress_mgr{};
    r.progress.progress_monitor = img_jpeg_progress;
    r.cinfo.progress = &r.progress;
    jpeg_stdio_src(&r.cinfo, r.file);
    if (jpeg_read_header(&r.cinfo, TRUE) != JPEG_HEADER_OK)
        return 0;
    if (!size_allowed(r.cinfo.image_width, r.cinfo.image_height))
        return 0;
    const J_COLOR_SPACE space = r.cinfo.jpeg_color_space;
    // Only grey and colour inputs are decoded; CMYK, YCCK and unknown colour spaces are refused.
    if (space == JCS_UNKNOWN || space == JCS_CMYK || space == JCS_YCCK)
        return 0;
    const bool grey = r.cinfo.out_color_space == JCS_GRAYSCALE;
#ifdef JCS_EXTENSIONS
    // The library writes blue, green, red itself.
    if (!grey)
        r.cinfo.out_color_space = JCS_EXT_BGR;
#endif
    jpeg_start_decompress(&r.cinfo);
    r.width = static_cast<int>(r.cinfo.output_width);
    r.height = static_cast<int>(r.cinfo.output_height);
    r.components = r.cinfo.output_components;
    if (r.size_only)
        return 1;
    // Checked again after start, on the output size the library reports; only 1 or 3 components
    // are accepted.
    if (!size_allowed(r.width, r.height) || (r.components != 1 && r.components != 3))
        return 0;
    const int bits = 8 * r.components;
    // Rows are padded to 32 bits. Width 5 in colour gives 120 bits, (120 + 31) / 32 = 4 words, so
    // 16 bytes.
    r.stride = ((bits * r.width + 31) / 32) * 4;
    r.pixels = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(r.stride) * r.height));
    if (!r.pixels)
        return 0;
    // Reads one scanline per call, straight into its row of the block.
    while (r.cinfo.output_scanline < r.cinfo.output_height) {
        JSAMPROW row = r.pixels + static_cast<std::size_t>(r.cinfo.output_scanline) * r.stride;
        jpeg_read_scanlines(&r.cinfo, &row, 1);
#ifndef JCS_EXTENSIONS
        // Without the extension the library writes red first, so red and blue are swapped by hand.
        if (r.components == 3)
            for (int x = 0; x < r.width; ++x)
                std::swap(row[x * 3], row[x * 3 + 2]);
#endif
    }
    jpeg_finish_decompress(&r.cinfo);
    return 1;
}

int jpeg_run(const std::string& name, JpegRead& r)
{
    File file(name, "rb");
    if (!file.f)
        return 0;
    r.file = file.f;
    const int ok = jpeg_read_steps(r);
    if (r.created)
        jpeg_destroy_decompress(&r.cinfo);
    return ok;
}

// ---- GIF ----

struct GifReader {
    GifFileType* gif = nullptr;
    int width = 0, height = 0, stride = 0;
    std::vector<unsigned char> composed;  // the frame shown
    std::vector<unsigned char> base;      // what the next frame is drawn over
    std::vector<GifPixelType> row;        // one row of colour indexes
    // Colours of the global map. Entries past the map's count are 0.
    unsigned char table[256][3] = {};     // blue, green, red of the global map
    unsigned char local[256][3] = {};     // of a frame's own map
    // The colour an unpainted part of the canvas keeps.
    unsigned char key[3] = {};            // blue, green, red
    unsigned char background[3] = {};
    // Where the composed area may differ from the base: the last frame's
    // rectangle on the canvas (empty: nowhere).
    int dirty_left = 0, dirty_top = 0, dirty_right = 0, dirty_bottom = 0;

    // Closing in the destructor means every return leaves no GIF handle open.
    ~GifReader() { close(); }
    void close()
    {
        if (gif) {
            int error = 0;
            DGifCloseFile(gif, &error);
            gif = nullptr;
        }
    }
};

void fill_table(unsigned char table[256][3], const ColorMapObject* map)
{
    std::memset(table, 0, 256 * 3);
    // Copies up to 256 entries; the rest stay black, and a null map leaves the whole table black.
    const int count = map ? std::min(map->ColorCount, 256) : 0;
    for (int i = 0; i < count; ++i) {
        table[i][0] = map->Colors[i].Blue;
        table[i][1] = map->Colors[i].Green;
        table[i][2] = map->Colors[i].Red;
    }
}

// Copies a rectangle of the canvas from one area to the other.
void copy_rect(std::vector<unsigned char>& to, const std::vector<unsigned char>& from, int stride, int left,
               int top, int right, int bottom)
{
    // An empty rectangle, such as the initial dirty area, copies nothing.
    if (left >= right)
        return;
    const std::size_t bytes = static_cast<std::size_t>(right - left) * 3;
    for (int y = top; y < bottom; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(left) * 3;
        std::memcpy(to.data() + at, from.data() + at, bytes);
    }
}

void fill_area(std::vector<unsigned char>& area, int stride, int left, int top, int right, int bottom,
               const unsigned char colour[3])
{
    for (int y = top; y < bottom; ++y) {
        unsigned char* p = area.data() + static_cast<std::size_t>(y) * stride + left * 3;
        for (int x = left; x < right; ++x, p += 3)
            std::memcpy(p, colour, 3);
    }
}

bool gif_reader_open(GifReader& g, const std::string& name, ImgColour key)
{
    g.close();
    int error = 0;
    if (!plain_file(name))
        return false;
    g.gif = DGifOpenFileName(name.c_str(), &error);
    if (!g.gif)
        return false;
    g.width = g.gif->SWidth;
    g.height = g.gif->SHeight;
    if (!size_allowed(g.width, g.height))
        return false;
    g.stride = stride24(g.width);
    // The key holds red in its low byte (see img_colour), so the shifts give blue, green, red in
    // that order. img_colour(qRgb(255, 0, 0)) puts 255 in key[2].
    g.key[0] = static_cast<unsigned char>(key >> 16);
    g.key[1] = static_cast<unsigned char>(key >> 8);
    g.key[2] = static_cast<unsigned char>(key);
    const std::size_t area = static_cast<std::size_t>(g.stride) * g.height;
    g.composed.resize(area);
    g.base.resize(area);
    // Both canvases start at the key colour, so pixels no frame paints show the key.
    fill_area(g.composed, g.stride, 0, 0, g.width, g.height, g.key);
    fill_area(g.base, g.stride, 0, 0, g.width, g.height, g.key);
    std::memcpy(g.background, g.key, 3);
    const ColorMapObject* map = g.gif->SColorMap;
    if (map && map->ColorCount > 0) {
        fill_table(g.table, map);
        // The background is the global map's entry when its index is valid; otherwise it stays the
        // key.
        if (g.gif->SBackGroundColor < map->ColorCount)
            std::memcpy(g.background, g.table[g.gif->SBackGroundColor], 3);
    } else {
        // With no global map, an image without its own map shows index 0 as black and every other
        // index as white.
        std::memset(g.table, 255, sizeof g.table);
        std::memset(g.table[0], 0, 3);
    }
    return true;
}

// Composes images until one with a delay (or the last); the delay in
// milliseconds, or 0 at the end of the file or on a failure (then failed).
int gif_reader_next_frame(GifReader& g, bool& failed)
{
    failed = false;
    int transparent = -1;
    int disposal = 0;
    // GIF delays are in hundredths of a second; the default of 10 becomes 100 ms on return.
    int delay = 10;
    // Counts the pixels of all images merged into this frame, so zero-delay image chains cannot
    // grow the work without bound.
    long long decoded = 0;  // pixels of the images read for this frame
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    while (DGifGetRecordType(g.gif, &type) == GIF_OK && type != TERMINATE_RECORD_TYPE) {
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(g.gif, &code, &ext) != GIF_OK) {
                failed = true;
                return 0;
            }
            if (code == GRAPHICS_EXT_FUNC_CODE && ext) {
                // ext[0] is the block's length; a graphics control block must hold 4 bytes.
                if (ext[0] != 4) {
                    failed = true;
                    return 0;
                }
                // Bit 0 flags transparency with its index in ext[4], bits 2 to 4 give the
                // disposal, and the delay is a little-endian 16-bit value.
                transparent = (ext[1] & 1) ? ext[4] : -1;
                disposal = (ext[1] >> 2) & 7;
                delay = ext[2] | (ext[3] << 8);
            }
            // The application block ("NETSCAPE2.0" names the loop count) is
            // read over like any other: only the first frame is wanted.
            while (ext) {
                if (DGifGetExtensionNext(g.gif, &ext) != GIF_OK) {
                    failed = true;
                    return 0;
                }
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(g.gif) != GIF_OK) {
            failed = true;
            return 0;
        }
        const GifImageDesc& d = g.gif->Image;
        const unsigned char(*colours)[3] = g.table;
        if (d.ColorMap && d.ColorMap->ColorCount > 0) {
            fill_table(g.local, d.ColorMap);
            colours = g.local;
        }
        if (d.Width <= 0 || d.Height <= 0) {
            failed = true;
            return 0;
        }
        decoded += static_cast<long long>(d.Width) * d.Height;
        if (decoded > kImgGifDecodePixels)
            return 0;  // as at the end of the file
        // The composed area starts as the base: only the last frame's
        // rectangle can differ, so only that is copied back.
        copy_rect(g.composed, g.base, g.stride, g.dirty_left, g.dirty_top, g.dirty_right, g.dirty_bottom);
        g.row.resize(static_cast<std::size_t>(d.Width));
        // The part of the frame that lies on the canvas.
        const int left = std::max(0, d.Left), top = std::max(0, d.Top);
        // Clips the image to the canvas. On a 100-wide canvas, Left 90 and Width 20 give columns
        // 90 to 100, and a rectangle entirely off the canvas becomes empty.
        const int right = std::max(left, std::min(g.width, d.Left + d.Width));
        const int bottom = std::max(top, std::min(g.height, d.Top + d.Height));
        g.dirty_left = left;
        g.dirty_top = top;
        g.dirty_right = right;
        g.dirty_bottom = bottom;
        auto put_row = [&](int y) {
            const int cy = d.Top + y;
            if (cy < top || cy >= bottom)
                return;
            unsigned char* p = g.composed.data() + static_cast<std::size_t>(cy) * g.stride;
            for (int cx = left; cx < right; ++cx) {
                const GifPixelType index = g.row[static_cast<std::size_t>(cx - d.Left)];
                // Transparent pixels leave whatever lies beneath them.
                if (index == transparent)
                    continue;
                std::memcpy(p + cx * 3, colours[index], 3);
            }
        };
        // The interlace passes take rows 0, 8, 16…; then 4, 12…; then 2, 6…; then 1, 3, 5….
        static const int kStart[4] = {0, 4, 2, 1};
        static const int kStep[4] = {8, 8, 4, 2};
        const int passes = d.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            const int step = d.Interlace ? kStep[pass] : 1;
            for (int y = d.Interlace ? kStart[pass] : 0; y < d.Height; y += step) {
                // Lines come in the order they are stored; put_row places each at its interlaced
                // row.
                if (DGifGetLine(g.gif, g.row.data(), d.Width) != GIF_OK) {
                    failed = true;
                    return 0;
                }
                put_row(y);
            }
        }
        // Disposal 2 clears the image's area in the base to the background, or to the key when
        // this image had transparency. Disposal 3 leaves the base as it was. Every other value
        // makes the image part of the base.
        if (disposal == 2) {
            if (left < right && top < bottom)
                fill_area(g.base, g.stride, left, top, right, bottom,
                          transparent < 0 ? g.background : g.key);
        } else if (disposal != 3) {
            copy_rect(g.base, g.composed, g.stride, left, top, right, bottom);
        }
        disposal = 0;
        // A non-zero delay ends the frame; zero-delay images are composed into the same shown
        // frame.
        if (delay != 0)
            return delay * 10;
        // Transparency and delay apply to one image only, so they are reset before the next.
        transparent = -1;
        delay = 10;
    }
    // Reached when the records run out or the record type can't be read; failed stays false.
    return 0;
}

QImage gif_reader_make_bitmap(const GifReader& g)
{
    QImage image(g.width, g.height, QImage::Format_BGR888);
    // The width check guarantees each scan line has room for width × 3 bytes.
    if (image.isNull() || image.bytesPerLine() < g.width * 3)
        return QImage();
    for (int y = 0; y < g.height; ++y)
        std::memcpy(image.scanLine(y), g.composed.data() + static_cast<std::size_t>(y) * g.stride,
                    static_cast<std::size_t>(g.width) * 3);
    return image;
}

// The first frame shown; false when the file fails before or inside it.
bool gif_decode_first(GifReader& g, const std::string& name, ImgColour key)
{
    if (!gif_reader_open(g, name, key))
        return false;
    bool failed = false;
    // The delay is ignored; only a failure before or inside the first frame matters.
    gif_reader_next_frame(g, failed);
    return !failed;
}

}  // namespace

ImgColour img_colour(QRgb rgb)
{
    // Red in the low byte, blue in the high: qRgb(1, 2, 3) gives 0x030201.
    return static_cast<ImgColour>(qRed(rgb)) | static_cast<ImgColour>(qGreen(rgb)) << 8 |
           static_cast<ImgColour>(qBlue(rgb)) << 16;
}

bool img_is_picture_file(const std::string& file)
{
    for (const char* ext : {".bmp", ".png", ".jpg", ".jpeg", ".gif"})
        if (ends_with_nocase(file, ext))
            return true;
    return false;
}

void img_load_file(const std::string& file, QImage& out, ImgColour key, int kind)
{
    // An unknown extension leaves out null.
    out = QImage();
    if (ends_with_nocase(file, ".bmp"))
        img_load_bmp(file, out, kind);
    else if (ends_with_nocase(file, ".png"))
        img_load_png(file, out, kind);
    else if (ends_with_nocase(file, ".jpg") || ends_with_nocase(file, ".jpeg"))
        img_load_jpeg(file, out, kind);
    else if (ends_with_nocase(file, ".gif"))
        img_load_gif(file, out, key, kind);
}

void img_load_bmp(const std::string& file, QImage& out, int kind)
{
    out = QImage();
    // The size is the reader's: the older 12-byte header keeps it in 16-bit
    // words where the size reader looks for 32-bit ones.
    int w = 0, h = 0;
    if (file.empty() || !bmp_read_size(file, w, h) || !img_bmp_rows_complete(file))
        return;
    QImageReader reader(QString::fromStdString(file), "bmp");
    // The name alone decides the format; the content is not sniffed.
    reader.setDecideFormatFromContent(false);
    // A file that stores its top row first reports its height negated.
    const QSize size = reader.size();
    // The width must be positive, and the height is checked by its magnitude.
    if (size.width() <= 0 || !size_allowed(size.width(), std::abs(static_cast<long long>(size.height()))))
        return;
    // The reader fills the bitmap it is given when the size and format are
    // its own: compressed rows may skip pixels or end early, and what they
    // leave must be the first colour, not the memory's old contents.
    QImage image;
    // Pre-sized only for bottom-up files with a known format; for top-down files, the reader makes
    // its own image.
    if (size.height() > 0 && reader.imageFormat() != QImage::Format_Invalid) {
        image = QImage(size, reader.imageFormat());
        if (image.isNull())
            return;
        image.fill(0);
    }
    if (!reader.read(&image))
        image = QImage();
    // Non-device kinds are converted to 24-bit BGR, matching the other loaders; the device kind is
    // converted by finish.
    if (!image.isNull() && image.format() != QImage::Format_BGR888 && kind != kImgDevice)
        image = image.convertToFormat(QImage::Format_BGR888);
    finish(out, std::move(image), kind);
}

void img_load_png(const std::string& file, QImage& out, int kind)
{
    out = QImage();
    PngRead r;
    // The pixel block may exist even when the read failed, so it is freed here.
    if (!png_run(file, r)) {
        std::free(r.pixels);
        return;
    }
    const int w = static_cast<int>(r.width), h = static_cast<int>(r.height);
    // A new image rather than a wrap of the block, since channels are swapped and alpha is
    // blended.
    QImage image(w, h, QImage::Format_BGR888);
    if (image.isNull()) {
        std::free(r.pixels);
        return;
    }
    const int b0 = r.bg[0], b1 = r.bg[1], b2 = r.bg[2];
    // Computes (c·a + b·(255 − a)) / 255 with rounding. For c 255, b 0, a 128: t = 32768, so
    // (32768 + 128) / 256 = 128.
    auto blend = [](int c, int b, int a) {
        const int t = c * a + b * (255 - a) + 128;
        return static_cast<unsigned char>((t + t / 256) / 256);
    };
    for (int y = 0; y < h; ++y) {
        const unsigned char* s = r.pixels + static_cast<std::size_t>(y) * r.rowbytes;
        unsigned char* d = image.scanLine(y);
        if (r.channels == 3) {
            for (int x = 0; x < w; ++x, s += 3, d += 3) {
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
            }
        } else {
            for (int x = 0; x < w; ++x, s += 4, d += 3) {
                const int a = s[3];
                // Opaque pixels are copied, fully transparent ones take the background, and the
                // rest are blended with it.
                if (a == 255) {
                    d[0] = s[2];
                    d[1] = s[1];
                    d[2] = s[0];
                } else if (a == 0) {
                    d[0] = static_cast<unsigned char>(b2);
                    d[1] = static_cast<unsigned char>(b1);
                    d[2] = static_cast<unsigned char>(b0);
                } else {
                    d[0] = blend(s[2], b2, a);
                    d[1] = blend(s[1], b1, a);
                    d[2] = blend(s[0], b0, a);
                }
            }
        }
    }
    std::free(r.pixels);
    finish(out, std::move(image), kind);
}

void img_load_jpeg(const std::string& file, QImage& out, int kind)
{
    out = QImage();
    JpegRead r;
    if (!jpeg_run(file, r)) {
        std::free(r.pixels);
        return;
    }
    // The image takes ownership of the block, so it must not be freed after this call; grey images
    // use an 8-bit index with a grey ramp as the table.
    QImage image = image_over(r.pixels, r.width, r.height, r.stride,
                              r.components == 1 ? QImage::Format_Indexed8 : QImage::Format_BGR888);
    if (r.components == 1 && !image.isNull()) {
        QList<QRgb> greys(256);
        for (int i = 0; i < 256; ++i)
            greys[i] = qRgb(i, i, i);
        image.setColorTable(greys);
    }
    finish(out, std::move(image), kind);
}

void img_load_gif(const std::string& file, QImage& out, ImgColour key, int kind)
{
    out = QImage();
    GifReader g;
    if (!gif_decode_first(g, file, key))
        return;
    finish(out, gif_reader_make_bitmap(g), kind);
}

int bmp_read_size(const std::string& file, int& width, int& height)
{
    width = height = 0;
    File f(file, "rb");
    unsigned char head[26];
    // Reads the first 26 bytes: width at offset 18 and height at offset 22, both little-endian
    // signed.
    if (!f.f || std::fread(head, 1, sizeof head, f.f) != sizeof head || head[0] != 'B' || head[1] != 'M')
        return 0;
    auto le32 = [&](int at) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(head[at]) |
                                         static_cast<std::uint32_t>(head[at + 1]) << 8 |
                                         static_cast<std::uint32_t>(head[at + 2]) << 16 |
                                         static_cast<std::uint32_t>(head[at + 3]) << 24);
    };
    const std::int32_t w = le32(18), h = le32(22);
    // A top-down file stores its height negated.
    if (w == INT32_MIN || h == INT32_MIN)
        return 0;
    width = w < 0 ? -w : w;
    height = h < 0 ? -h : h;
    return 1;
}

int img_png_size(const std::string& file, int& width, int& height)
{
    width = height = 0;
    PngRead r;
    // With size_only, the PNG read stops after the header.
    r.size_only = 1;
    if (!png_run(file, r))
        return 0;
    width = static_cast<int>(r.width);
    height = static_cast<int>(r.height);
    return 1;
}

int img_jpeg_size(const std::string& file, int& width, int& height)
{
    width = height = 0;
    JpegRead r;
    r.size_only = 1;
    if (!jpeg_run(file, r))
        return 0;
    width = r.width;
    height = r.height;
    return 1;
}

int img_gif_size(const std::string& file, int& width, int& height)
{
    width = height = 0;
    GifReader g;
    // Decodes the whole first frame, so a file that fails inside that frame reports no size.
    if (!gif_decode_first(g, file, 0))
        return 0;
    width = g.width;
    height = g.height;
    return 1;
}

int img_read_size(const std::string& file, int& width, int& height)
{
    width = height = 0;
    // Chosen by extension; any other extension returns 0.
    if (ends_with_nocase(file, ".bmp"))
        return bmp_read_size(file, width, height);
    if (ends_with_nocase(file, ".png"))
        return img_png_size(file, width, height);
    if (ends_with_nocase(file, ".jpg") || ends_with_nocase(file, ".jpeg"))
        return img_jpeg_size(file, width, height);
    if (ends_with_nocase(file, ".gif"))
        return img_gif_size(file, width, height);
    return 0;
}

// ---- Fitting and stretching ----

bool img_fit_size(QSize picture, const QRect& box, QRect& out, int flags)
{
    // Only shrinks, keeping the aspect ratio. A 400×200 picture in a 100×100 box becomes 100×50 (h
    // = 200·100/400), placed 25 below the box's top. Flag 1 aligns left, 2 right, 4 top and 8
    // bottom when the picture is smaller than the box; true is returned when it was scaled.
    long long w = picture.width(), h = picture.height();
    const long long bw = box.width(), bh = box.height();
    bool scaled = false;
    if (w > bw || h > bh) {
        scaled = true;
        if (w > bw && w > 0) {
            h = h * bw / w;
            w = bw;
        }
        if (h > bh && h > 0) {
            w = w * bh / h;
            h = bh;
        }
    }
    QRect r(static_cast<int>(box.left() + (bw - w) / 2), static_cast<int>(box.top() + (bh - h) / 2),
            static_cast<int>(w), static_cast<int>(h));
    // The intersection keeps the result inside the box even when rounding would overrun it.
    r = r.intersected(box);
    if (r.width() < box.width()) {
        if (flags & 1)
            r.moveLeft(box.left());
        else if (flags & 2)
            r.moveRight(box.right());
    }
    if (r.height() < box.height()) {
        if (flags & 4)
            r.moveTop(box.top());
        else if (flags & 8)
            r.moveBottom(box.bottom());
    }
    out = r;
    return scaled;
}

QImage img_copy_bitmap(const QImage& bitmap, const QRect& rect)
{
    // Copies larger than the size limits give a null image.
    if (bitmap.isNull() || rect.width() <= 0 || rect.height() <= 0 || !size_allowed(rect.width(), rect.height()))
        return QImage();
    return bitmap.copy(rect);
}

QImage img_key_transparent(const QImage& bitmap, QRgb key)
{
    QImage img = bitmap.convertToFormat(QImage::Format_ARGB32);
    // Alpha is ignored when comparing; matching pixels become fully transparent black.
    const QRgb rgb = key & 0xFFFFFF;
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((line[x] & 0xFFFFFF) == rgb)
                line[x] = 0;
    }
    return img;
}

bool img_set_stretch_mode(int target_width, int target_height, int picture_width, int picture_height)
{
    const long long target = static_cast<long long>(target_width) * target_height;
    const long long picture = static_cast<long long>(picture_width) * picture_height;
    // Smooth scaling is chosen only when the picture has more pixels than the target.
    return target > 0 && picture > target;
}

QImage img_scaled(const QImage& picture, int width, int height)
{
    if (picture.isNull() || width <= 0 || height <= 0 || !size_allowed(width, height))
        return QImage();
    // The same size returns the given image itself.
    if (picture.width() == width && picture.height() == height)
        return picture;
    const bool smooth = img_set_stretch_mode(width, height, picture.width(), picture.height());
    return picture.scaled(width, height, Qt::IgnoreAspectRatio,
                          smooth ? Qt::SmoothTransformation : Qt::FastTransformation);
}
