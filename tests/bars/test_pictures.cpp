/*
 * Checks the picture loaders, the size readers and the fitting and scaling helpers against files
 * the tests write themselves. The Pictures fixture gives each test its own temporary folder, and
 * its load helper calls img_load_file with a key colour and a bitmap kind, so that a refused file
 * comes back as a null image. Most cases build a PNG, JPEG, BMP or GIF through the picture_files
 * writers or by editing their bytes, then compare pixels and the sizes the size readers report.
 * Costly inputs are also bounded in processor time, and the PictureFitting tests call the fitting
 * and scaling functions with no files at all.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "display/pictures.h"
#include "picture_files.h"
#include "support/test_support.h"
#include "support/cpu_time.h"

using namespace picture_files;

namespace {

// These colours are compared through at(), which sets the alpha bits, so they must stay opaque
// qRgb values.
constexpr QRgb kRed = qRgb(255, 0, 0);
constexpr QRgb kGreen = qRgb(0, 255, 0);
constexpr QRgb kBlue = qRgb(0, 0, 255);
constexpr QRgb kWhite = qRgb(255, 255, 255);
// kMagenta is the key colour load() passes by default, so in the GIF cases any pixel that no frame
// covers, or that a transparent index leaves, reads as magenta.
constexpr QRgb kMagenta = qRgb(255, 0, 255);

// path() appends the name directly to dir.path and adds no separator of its own.
class Pictures : public ::testing::Test {
protected:
    TempDir dir{"kest_pictures_"};
    std::string path(const std::string& name) const { return dir.path + name; }

    // The 3 x 3 image handed in is not null, so a null result proves the loader cleared it. The
    // key goes through img_colour, and the kind defaults to kImgDib.
    static QImage load(const std::string& file, QRgb key = kMagenta, int kind = kImgDib)
    {
        // out is passed by reference and img_load_file's return value is ignored, so the image's
        // state is the only sign of success or failure.
        QImage out(3, 3, QImage::Format_RGB32);  // a loader that fails leaves it null
        img_load_file(file, out, img_colour(key), kind);
        return out;
    }

    // Setting the alpha byte lets pixels of formats without alpha, such as BGR888 or Indexed8,
    // compare equal to the opaque constants.
    static QRgb at(const QImage& image, int x, int y) { return image.pixel(x, y) | 0xFF000000u; }

    // Compares the three channels separately and ignores alpha, which suits lossy JPEG output.
    // With a tolerance of 4, (203, 38, 90) counts as near (200, 40, 90).
    static bool near(QRgb a, QRgb b, int tolerance)
    {
        return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
               std::abs(qBlue(a) - qBlue(b)) <= tolerance;
    }

    // Every pixel of the image is the colour.
    static bool all_of(const QImage& image, QRgb colour)
    {
        // An image with no pixels passes this check.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (at(image, x, y) != (colour | 0xFF000000u))
                    return false;
        return true;
    }
};

// ---- Choosing the decoder ----

TEST_F(Pictures, TheExtensionAloneChoosesTheDecoderCaseIgnored)
{
    // The PNG is written once and its bytes are copied under every name, so the name is the only
    // thing that differs between cases.
    ASSERT_TRUE(write_png(path("dot.png"), png_solid(2, 2, kRed, false)));
    const std::vector<unsigned char> png = read_bytes(path("dot.png"));
    struct Case {
        const char* name;
        bool picture_name;
        bool loads;  // the file holds a PNG
    };
    // picture_name and loads can differ. d.gif and e.jpg pass img_is_picture_file but hold PNG
    // bytes, so the decoder their extension selects refuses them. ".png", with nothing before the
    // dot, is still a picture name.
    const Case cases[] = {
        {"a.png", true, true},   {"b.PNG", true, true},   {"c.Png", true, true},
        {"d.gif", true, false},  {"e.jpg", true, false},  {"f.jpe", false, false},
        {"g.tif", false, false}, {"h.png.txt", false, false}, {"png", false, false},
        {".png", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(path(c.name), png);
        EXPECT_EQ(img_is_picture_file(c.name), c.picture_name);
        const QImage image = load(path(c.name));
        // Only the names ending in png, in any letter case, are expected to load, which shows the
        // bytes themselves never choose the decoder.
        EXPECT_EQ(!image.isNull(), c.loads);
        if (c.loads) {
            EXPECT_EQ(at(image, 1, 1), kRed);
        }
    }
    for (const char* name : {"x.JPEG", "x.Gif", "x.bmp", "x.jpeg"})
        EXPECT_TRUE(img_is_picture_file(name)) << name;
    // An empty name is never a picture name.
    EXPECT_FALSE(img_is_picture_file(""));
}

// ---- PNG ----

TEST_F(Pictures, PngPixelsOverTheirBackground)
{
    // The spec is taken by value, so every case gets its own copy. gray takes the red value, so a
    // grey case's background is given by r.
    auto with_bkgd = [](PngSpec s, int r, int g, int b) {
        s.has_bkgd = true;
        s.bkgd.red = static_cast<png_uint_16>(r);
        s.bkgd.green = static_cast<png_uint_16>(g);
        s.bkgd.blue = static_cast<png_uint_16>(b);
        s.bkgd.gray = static_cast<png_uint_16>(r);
        return s;
    };
    PngSpec sixteen;
    sixteen.colour_type = PNG_COLOR_TYPE_RGB;
    sixteen.bit_depth = 16;
    // Each channel takes two bytes, high byte first: 0x12 0x34, 0xAB 0xCD and 0xFF 0xFF. Keeping
    // the high bytes gives (0x12, 0xAB, 0xFF).
    sixteen.rows = {{0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF}};
    PngSpec grey2;
    grey2.colour_type = PNG_COLOR_TYPE_GRAY;
    grey2.bit_depth = 2;
    grey2.width = 4;
    // Each 2-bit sample is stretched to 8 bits by multiplying it by 85, so 2 becomes 170 and 3
    // becomes 255, as the cases expect.
    grey2.rows = {{0x1B}};  // 0, 1, 2, 3
    PngSpec grey_alpha;
    grey_alpha.colour_type = PNG_COLOR_TYPE_GRAY_ALPHA;
    // A grey of 200 with alpha 0 is fully clear, so only the background shows, which the case sets
    // to 77.
    grey_alpha.rows = {{200, 0}};
    PngSpec palette;
    palette.colour_type = PNG_COLOR_TYPE_PALETTE;
    palette.width = 2;
    palette.palette = {{10, 20, 30}, {40, 50, 60}};
    // Entry 1 is fully transparent, and the background is given as palette index 0, so pixel 1
    // shows entry 0's (10, 20, 30).
    palette.trns = {255, 0};
    palette.rows = {{0, 1}};
    palette.has_bkgd = true;
    palette.bkgd.index = 0;
    // Interlaced: eight rows of their own colours, put back in their places.
    PngSpec interlaced;
    interlaced.width = 3;
    interlaced.height = 9;
    interlaced.interlaced = true;
    // Every row has its own first and last pixel, (y*20, 0, 0) and (y*20, 3, y). A pass's row put
    // back in the wrong place would show another row's colours.
    for (int y = 0; y < 9; ++y)
        interlaced.rows.push_back({static_cast<unsigned char>(y * 20), 0, 0, static_cast<unsigned char>(y * 20), 1,
                                   2, static_cast<unsigned char>(y * 20), 3, static_cast<unsigned char>(y)});
    ASSERT_TRUE(write_png(path("i.png"), interlaced));
    const QImage rows = load(path("i.png"));
    // Nine rows, so every Adam7 pass has at least one row to put back.
    ASSERT_EQ(rows.size(), QSize(3, 9));
    for (int y = 0; y < 9; ++y) {
        // A red of y*20 reaches 160 at row 8, so the nine rows stay distinct.
        EXPECT_EQ(at(rows, 0, y), qRgb(y * 20, 0, 0)) << y;
        EXPECT_EQ(at(rows, 2, y), qRgb(y * 20, 3, y)) << y;
    }

    struct Case {
        const char* what;
        PngSpec spec;
        int x;
        QRgb expected;
    };
    // The alpha cases blend over black when there is no bKGD. For half over black, 200*128/255 is
    // about 100, and 100 and 50 give 50 and 25. For half over white, black at 128 over 255 leaves
    // 255*127/255 = 127.
    const Case cases[] = {
        {"opaque", png_solid(1, 1, qRgb(1, 2, 3), false), 0, qRgb(1, 2, 3)},
        {"opaque alpha", png_solid(1, 1, qRgba(200, 100, 50, 255), true), 0, qRgb(200, 100, 50)},
        {"clear, no bKGD: black", png_solid(1, 1, qRgba(200, 100, 50, 0), true), 0, qRgb(0, 0, 0)},
        {"clear over bKGD", with_bkgd(png_solid(1, 1, qRgba(200, 100, 50, 0), true), 10, 20, 30), 0,
         qRgb(10, 20, 30)},
        {"half over black", png_solid(1, 1, qRgba(200, 100, 50, 128), true), 0, qRgb(100, 50, 25)},
        {"half over white", with_bkgd(png_solid(1, 1, qRgba(0, 0, 0, 128), true), 255, 255, 255), 0,
         qRgb(127, 127, 127)},
        {"16-bit keeps the high bytes", sixteen, 0, qRgb(0x12, 0xAB, 0xFF)},
        {"2-bit grey 0", grey2, 0, qRgb(0, 0, 0)},
        {"2-bit grey 2", grey2, 2, qRgb(170, 170, 170)},
        {"2-bit grey 3", grey2, 3, qRgb(255, 255, 255)},
        {"grey with clear alpha", with_bkgd(grey_alpha, 77, 77, 77), 0, qRgb(77, 77, 77)},
        {"palette entry", palette, 0, qRgb(10, 20, 30)},
        {"palette's clear entry over its bKGD index", palette, 1, qRgb(10, 20, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(write_png(path("p.png"), c.spec));
        const QImage image = load(path("p.png"));
        ASSERT_FALSE(image.isNull());
        // Every source type, palette and grey included, comes out as 24-bit BGR888.
        EXPECT_EQ(image.format(), QImage::Format_BGR888) << "24-bit pixels";
        EXPECT_EQ(image.size(), QSize(c.spec.width, c.spec.height));
        EXPECT_EQ(at(image, c.x, 0), c.expected);
        int w = 0, h = 0;
        // img_png_size returns 1 and fills in the header's size.
        EXPECT_EQ(img_png_size(path("p.png"), w, h), 1);
        EXPECT_EQ(QSize(w, h), QSize(c.spec.width, c.spec.height));
    }
}

// ---- JPEG ----

TEST_F(Pictures, JpegColourGreyAndCmyk)
{
    // 17 x 9 is not a multiple of the 8-pixel block, so the last column and the last row sit in
    // partial blocks. Corners and the centre are checked within 4 because JPEG is lossy.
    ASSERT_TRUE(write_jpeg(path("c.jpg"), 17, 9, JCS_RGB, qRgb(200, 40, 90)));
    QImage colour = load(path("c.jpg"));
    ASSERT_FALSE(colour.isNull());
    EXPECT_EQ(colour.size(), QSize(17, 9));
    EXPECT_EQ(colour.format(), QImage::Format_BGR888);
    for (QPoint p : {QPoint(0, 0), QPoint(16, 8), QPoint(8, 4)})
        EXPECT_TRUE(near(at(colour, p.x(), p.y()), qRgb(200, 40, 90), 4)) << p.x() << "," << p.y();

    ASSERT_TRUE(write_jpeg(path("g.jpeg"), 5, 3, JCS_GRAYSCALE, qRgb(90, 90, 90)));
    const QImage grey = load(path("g.jpeg"));
    ASSERT_FALSE(grey.isNull());
    // Greyscale JPEG gives an Indexed8 image whose 256-entry table maps index i to (i, i, i). The
    // sampled entries check that ramp.
    EXPECT_EQ(grey.format(), QImage::Format_Indexed8) << "an 8-bit bitmap";
    ASSERT_EQ(grey.colorCount(), 256);
    for (int i : {0, 1, 127, 255})
        EXPECT_EQ(grey.color(i), qRgb(i, i, i));
    EXPECT_TRUE(near(at(grey, 4, 2), qRgb(90, 90, 90), 2));

    ASSERT_TRUE(write_jpeg(path("k.jpg"), 4, 4, JCS_CMYK, qRgb(1, 2, 3)));
    // A CMYK JPEG is refused outright.
    EXPECT_TRUE(load(path("k.jpg")).isNull()) << "CMYK gives no bitmap";

    int w = 0, h = 0;
    EXPECT_EQ(img_jpeg_size(path("c.jpg"), w, h), 1);
    EXPECT_EQ(QSize(w, h), QSize(17, 9));
    // The device kind: same pixels in the screen's format.
    const QImage device = load(path("g.jpeg"), kMagenta, kImgDevice);
    EXPECT_EQ(device.format(), QImage::Format_RGB32);
    EXPECT_EQ(at(device, 1, 1), at(grey, 1, 1));
}

TEST_F(Pictures, ProgressiveJpegWithEndlessScansIsRefused)
{
    struct Case {
        const char* what;
        int components, steps;
        bool loads;
    };
    // By the counts in the comments, the refusal bound on the number of scans lies between 640 and
    // 1920.
    const Case cases[] = {
        {"a few scans", 3, 0, true},        // 3 + 189 scans
        {"several hundred", 1, 9, true},    // 640
        {"thousands", 3, 9, false},         // 1920
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<jpeg_scan_info> scans = jpeg_many_scans(c.components, c.steps);
        // One component is written as greyscale and three as RGB, with the scan script passed
        // through the last argument.
        ASSERT_TRUE(write_jpeg(path("p.jpg"), 16, 16, c.components == 1 ? JCS_GRAYSCALE : JCS_RGB,
                               qRgb(90, 90, 90), 90, &scans));
        const QImage image = load(path("p.jpg"));
        EXPECT_EQ(!image.isNull(), c.loads);
        if (c.loads) {
            EXPECT_TRUE(near(at(image, 8, 8), qRgb(90, 90, 90), 3));
        }
    }
}

// ---- BMP ----

TEST_F(Pictures, BmpWrittenAndReadBackWithRowPadding)
{
    // 3 pixels wide: every row has three bytes of padding.
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.setPixel(0, 0, kRed);
    picture.setPixel(1, 0, kGreen);
    picture.setPixel(2, 0, kBlue);
    picture.setPixel(0, 1, kWhite);
    picture.setPixel(1, 1, qRgb(1, 2, 3));
    picture.setPixel(2, 1, qRgb(0, 0, 0));
    // The file comes from picture_files' own writer and is then read by the program's
    // bmp_read_size and loader.
    ASSERT_TRUE(picture_files::write_bmp(path("b.bmp"), picture));
    int w = 0, h = 0;
    EXPECT_EQ(bmp_read_size(path("b.bmp"), w, h), 1);
    EXPECT_EQ(QSize(w, h), QSize(3, 2));
    const QImage back = load(path("b.bmp"));
    ASSERT_EQ(back.size(), QSize(3, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(at(back, x, y), at(picture, x, y)) << x << "," << y;

    // Not "BM": no size, nothing loaded.
    std::vector<unsigned char> bytes = read_bytes(path("b.bmp"));
    // Changing the first signature byte is enough to make the reader refuse the file.
    bytes[0] = 'X';
    write_bytes(path("x.bmp"), bytes);
    EXPECT_EQ(bmp_read_size(path("x.bmp"), w, h), 0);
    // On failure bmp_read_size also sets both outputs to 0.
    EXPECT_EQ(QSize(w, h), QSize(0, 0));
    EXPECT_TRUE(load(path("x.bmp")).isNull());
}

// A file may store its rows top row first, marked by a negated height:
// same picture, same size, in either bitmap kind.
TEST_F(Pictures, TopDownBmpLoadsLikeBottomUp)
{
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.setPixel(0, 0, kRed);
    picture.setPixel(1, 0, kGreen);
    picture.setPixel(2, 0, kBlue);
    picture.setPixel(0, 1, kWhite);
    picture.setPixel(1, 1, qRgb(1, 2, 3));
    picture.setPixel(2, 1, qRgb(0, 0, 0));
    ASSERT_TRUE(picture_files::write_bmp(path("up.bmp"), picture));
    std::vector<unsigned char> bytes = read_bytes(path("up.bmp"));
    ASSERT_GT(bytes.size(), 54u);
    // The pixel data offset is read little-endian from bytes 10 and 11. Each row is 3 * 3 = 9
    // bytes padded to 12, and the size check confirms the file ends right after the two rows.
    const std::size_t offset = bytes[10] | bytes[11] << 8, stride = 12;
    ASSERT_EQ(bytes.size(), offset + 2 * stride);
    // Swapping the two 12-byte rows puts the top row first, as a top-down file stores them.
    std::swap_ranges(bytes.begin() + static_cast<long>(offset), bytes.begin() + static_cast<long>(offset + stride),
                     bytes.begin() + static_cast<long>(offset + stride));
    bytes[22] = 0xFE;  // height -2
    // Together with byte 22 this writes FE FF FF FF, which is -2 read as a little-endian 32-bit
    // value.
    bytes[23] = bytes[24] = bytes[25] = 0xFF;
    write_bytes(path("down.bmp"), bytes);
    for (const char* name : {"up.bmp", "down.bmp"}) {
        SCOPED_TRACE(name);
        int w = 0, h = 0;
        EXPECT_EQ(bmp_read_size(path(name), w, h), 1);
        EXPECT_EQ(QSize(w, h), QSize(3, 2));
        // Both kinds must undo the row order in the same way.
        for (int kind : {int(kImgDib), int(kImgDevice)}) {
            const QImage back = load(path(name), kMagenta, kind);
            ASSERT_EQ(back.size(), QSize(3, 2)) << "kind " << kind;
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x)
                    EXPECT_EQ(at(back, x, y), at(picture, x, y)) << x << "," << y << " kind " << kind;
        }
    }
}

// The older header of 12 bytes holds the size in two 16-bit words: such a
// file loads at its size in either bitmap kind.
TEST_F(Pictures, BmpWithTheShortHeaderLoads)
{
    // 3 x 2, 24 bits, bottom row first, rows padded to 12 bytes.
    const QRgb top[3] = {kRed, kGreen, kBlue}, bottom[3] = {kWhite, qRgb(1, 2, 3), qRgb(0, 0, 0)};
    std::vector<unsigned char> b = {'B', 'M', 50, 0, 0, 0, 0, 0, 0, 0, 26, 0, 0, 0,
                                    12, 0, 0, 0, 3, 0, 2, 0, 1, 0, 24, 0};
    // BMP stores the bottom row first and each pixel as blue, green, red. Three zero bytes pad
    // each 9-byte row to 12.
    for (const QRgb* row : {bottom, top}) {
        for (int x = 0; x < 3; ++x) {
            b.push_back(static_cast<unsigned char>(qBlue(row[x])));
            b.push_back(static_cast<unsigned char>(qGreen(row[x])));
            b.push_back(static_cast<unsigned char>(qRed(row[x])));
        }
        b.insert(b.end(), 3, 0);
    }
    // 26 header bytes plus two 12-byte rows make 50.
    ASSERT_EQ(b.size(), 50u);
    write_bytes(path("core.bmp"), b);
    for (int kind : {int(kImgDib), int(kImgDevice)}) {
        SCOPED_TRACE(kind);
        const QImage back = load(path("core.bmp"), kMagenta, kind);
        ASSERT_EQ(back.size(), QSize(3, 2));
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(at(back, x, 0), top[x] | 0xFF000000u) << x;
            EXPECT_EQ(at(back, x, 1), bottom[x] | 0xFF000000u) << x;
        }
    }
    // Cut inside its header: nothing.
    b.resize(24);
    write_bytes(path("cut.bmp"), b);
    EXPECT_TRUE(load(path("cut.bmp")).isNull());
}

// Compressed rows may end before the picture does (or skip pixels): what
// they leave is the first colour of the table, never the memory's old
// contents, which showed a picture loaded before.
TEST_F(Pictures, BmpRunLengthRowsEndingEarlyLeaveTheFirstColour)
{
    // 64 x 64, 8 bits, run-length coded; colours 0 blue and 1 red.
    auto rle = [&](const std::string& name, int rows) {
        std::vector<unsigned char> b = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0,
                                        40, 0, 0, 0, 64, 0, 0, 0, 64, 0, 0, 0, 1, 0, 8, 0,
                                        1, 0, 0, 0,  // run-length coded, 8 bits
                                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,
                                        255, 0, 0, 0, 0, 0, 255, 0};
        // Each row is one run of 64 pixels of colour 1 followed by an end-of-row code. The file
        // stores the bottom row first, so these are the bottom rows.
        for (int y = 0; y < rows; ++y) {
            b.insert(b.end(), {64, 1});  // 64 pixels of colour 1
            b.insert(b.end(), {0, 0});   // end of the row
        }
        // For early.bmp this ends the picture after 2 rows and leaves rows 0 to 61 unwritten.
        b.insert(b.end(), {0, 1});  // end of the picture
        write_bytes(path(name), b);
    };
    rle("full.bmp", 64);
    rle("early.bmp", 2);
    // Each round loads the all-red full.bmp just before early.bmp, so memory reused from it would
    // show red in early's unwritten rows. Repeating the rounds catches a leak that only appears on
    // a later load.
    for (int round = 0; round < 3; ++round) {
        const QImage full = load(path("full.bmp"));
        ASSERT_EQ(full.size(), QSize(64, 64));
        EXPECT_EQ(at(full, 5, 0), kRed);
        const QImage early = load(path("early.bmp"));
        ASSERT_EQ(early.size(), QSize(64, 64));
        EXPECT_EQ(at(early, 5, 63), kRed) << "the bottom rows are in the file";
        EXPECT_EQ(at(early, 5, 62), kRed);
        // Row 61 is the first row the file does not reach, so it must show table colour 0, blue.
        EXPECT_EQ(at(early, 5, 61), kBlue) << "the rows it leaves";
        EXPECT_EQ(at(early, 40, 0), kBlue);
    }
}

// ---- GIF ----

TEST_F(Pictures, GifTransparentFirstFrameShowsTheKeyColour)
{
    // As used here, gif_solid takes the frame's x, y, width, height and colour index. The frame's
    // one index, 1, is the transparent one, so no pixel is drawn.
    GifFrame all_clear = gif_solid(0, 0, 4, 3, 1);
    all_clear.transparent = 1;
    ASSERT_TRUE(write_gif(path("t.gif"), 4, 3, {kRed, kGreen}, 0, {all_clear}));
    // Two different keys show that the result follows the key argument rather than a fixed colour.
    for (QRgb key : {kMagenta, qRgb(12, 34, 56)}) {
        const QImage image = load(path("t.gif"), key);
        ASSERT_EQ(image.size(), QSize(4, 3));
        EXPECT_TRUE(all_of(image, key));
    }
    // Only the transparent index is skipped.
    GifFrame half = gif_solid(0, 0, 2, 1, 1);
    // Pixel 0 uses index 0, red, which is drawn. Pixel 1 uses the transparent index.
    half.pixels = {0, 1};
    half.transparent = 1;
    ASSERT_TRUE(write_gif(path("h.gif"), 2, 1, {kRed, kGreen}, 0, {half}));
    const QImage image = load(path("h.gif"), kMagenta);
    EXPECT_EQ(at(image, 0, 0), kRed);
    EXPECT_EQ(at(image, 1, 0), kMagenta);
}

TEST_F(Pictures, GifZeroDelayFramesComposeIntoTheFirstShown)
{
    const std::vector<QRgb> map = {kWhite, kRed, kGreen, kBlue};
    // Three frames, each covering one column; only the third has a delay.
    std::vector<GifFrame> frames = {gif_solid(0, 0, 1, 2, 1, 0), gif_solid(1, 0, 1, 2, 2, 0),
                                    gif_solid(2, 0, 1, 2, 3, 10), gif_solid(0, 0, 3, 2, 0, 10)};
    ASSERT_TRUE(write_gif(path("a.gif"), 3, 2, map, 0, frames));
    QImage image = load(path("a.gif"));
    ASSERT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(at(image, 0, 1), kRed);
    EXPECT_EQ(at(image, 1, 1), kGreen);
    EXPECT_EQ(at(image, 2, 1), kBlue) << "the fourth frame, after the delay, is not shown";

    // Without graphic-control extensions: the first image alone.
    for (GifFrame& f : frames)
        f.has_control = false;
    ASSERT_TRUE(write_gif(path("b.gif"), 3, 2, map, 0, frames));
    image = load(path("b.gif"));
    EXPECT_EQ(at(image, 0, 0), kRed);
    EXPECT_EQ(at(image, 1, 0), kMagenta);
    EXPECT_EQ(at(image, 2, 0), kMagenta);

    // A frame's disposal to the background: the next frame shows the
    // global background colour where the first one was.
    GifFrame first = gif_solid(0, 0, 3, 2, 1, 0);
    // Disposal 2 clears the frame's area to the global background index passed to write_gif, here
    // 2, which is green. The second frame covers only column 2.
    first.disposal = 2;
    GifFrame second = gif_solid(2, 0, 1, 2, 3, 10);
    ASSERT_TRUE(write_gif(path("d.gif"), 3, 2, map, 2, {first, second}));
    image = load(path("d.gif"));
    EXPECT_EQ(at(image, 0, 0), kGreen) << "background index 2";
    EXPECT_EQ(at(image, 2, 0), kBlue);

    // Disposal to the previous picture: the next frame is drawn over what
    // was there before the frame.
    GifFrame keep = gif_solid(0, 0, 3, 2, 1, 0);
    keep.disposal = 1;
    GifFrame passing = gif_solid(0, 0, 2, 2, 3, 0);
    passing.disposal = 3;
    // keep stays red under disposal 1. passing paints a 2 x 2 blue square, and its disposal 3
    // restores the red beneath it. The third frame adds one green pixel at (2, 1), and its delay
    // ends the composition.
    ASSERT_TRUE(write_gif(path("p.gif"), 3, 2, map, 0, {keep, passing, gif_solid(2, 1, 1, 1, 2, 10)}));
    image = load(path("p.gif"));
    EXPECT_EQ(at(image, 0, 0), kRed) << "the passing frame is gone";
    EXPECT_EQ(at(image, 1, 1), kRed);
    EXPECT_EQ(at(image, 2, 1), kGreen);
    EXPECT_EQ(at(image, 2, 0), kRed);
}

TEST_F(Pictures, GifInterlacedRowsAndLocalColours)
{
    GifFrame f;
    f.width = 2;
    f.height = 10;
    f.interlace = true;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 2; ++x)
            f.pixels.push_back(static_cast<GifPixelType>(y % 4));
    f.local_map = {kRed, kGreen, kBlue, kWhite};
    // The global map holds other colours, so rows of y % 4 come out right only if the local map is
    // used. They must also be right in all ten rows of the interlaced order 0, 8, then 4, then 2,
    // 6, then the odd rows.
    ASSERT_TRUE(write_gif(path("i.gif"), 2, 10, {qRgb(0, 0, 0), qRgb(9, 9, 9)}, 0, {f}));
    const QImage image = load(path("i.gif"));
    ASSERT_EQ(image.size(), QSize(2, 10));
    const QRgb expect[4] = {kRed, kGreen, kBlue, kWhite};
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(at(image, 1, y), expect[y % 4]) << "row " << y;
}

TEST_F(Pictures, GifFramesPastTheScreenAreClippedToIt)
{
    // Written on a large screen, then the screen shrunk under the frames.
    struct Case {
        const char* what;
        GifFrame frame;
        QPoint inside;  // a canvas pixel the frame covers
        QPoint outside; // one it doesn't
    };
    const Case cases[] = {
        {"hanging over the corner", gif_solid(3, 3, 60, 60, 1), QPoint(3, 3), QPoint(2, 2)},
        {"wider than the screen", gif_solid(0, 1, 200, 1, 1), QPoint(3, 1), QPoint(0, 0)},
        {"entirely outside", gif_solid(100, 100, 20, 20, 1), QPoint(-1, -1), QPoint(3, 3)},
        {"one pixel on the last column", gif_solid(3, 0, 1, 1, 1), QPoint(3, 0), QPoint(2, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is written with a 300 x 300 screen so every frame is valid when written.
        // gif_set_screen then shrinks the screen under the frames.
        ASSERT_TRUE(write_gif(path("o.gif"), 300, 300, {kWhite, kRed}, 0, {c.frame}));
        gif_set_screen(path("o.gif"), 4, 4);
        // Loading the file a second time must give the same picture, so nothing from the first
        // load is carried into the second.
        for (int round = 0; round < 2; ++round) {  // the same file twice
            const QImage image = load(path("o.gif"));
            ASSERT_EQ(image.size(), QSize(4, 4));
            // An inside point of (-1, -1) marks a frame with no pixel on the canvas.
            if (c.inside.x() >= 0) {
                EXPECT_EQ(at(image, c.inside.x(), c.inside.y()), kRed);
            }
            EXPECT_EQ(at(image, c.outside.x(), c.outside.y()), kMagenta);
        }
        int w = 0, h = 0;
        // img_gif_size reports the logical screen, not a frame's size.
        EXPECT_EQ(img_gif_size(path("o.gif"), w, h), 1);
        EXPECT_EQ(QSize(w, h), QSize(4, 4)) << "the logical screen's size";
    }
    // A disposal to the background past the screen stays inside it too.
    GifFrame first = gif_solid(2, 2, 100, 100, 1, 0);
    first.disposal = 2;
    // Background index 2 is blue. On the 4 x 4 screen the first frame covers only (2, 2) to (3,
    // 3), so its disposal paints blue there and nowhere else. The one-pixel second frame ends the
    // composition, and (1, 1), which no frame covered, keeps the key colour.
    ASSERT_TRUE(write_gif(path("o2.gif"), 300, 300, {kWhite, kRed, kBlue}, 2,
                          {first, gif_solid(0, 0, 1, 1, 1, 10)}));
    gif_set_screen(path("o2.gif"), 4, 4);
    const QImage image = load(path("o2.gif"));
    ASSERT_EQ(image.size(), QSize(4, 4));
    EXPECT_EQ(at(image, 3, 3), kBlue);
    EXPECT_EQ(at(image, 1, 1), kMagenta);
}

TEST_F(Pictures, GifManyTinyFramesCostTheirOwnSizeNotTheCanvas)
{
    // A few hundred bytes per frame must not make each frame copy a
    // canvas of 3000 x 3000 pixels.
    std::vector<GifFrame> frames;
    // The frames are one pixel each, have no delay, and alternate between index 1 (red) and index
    // 2 (blue). Frame 1 lands at (1, 7) in blue. Frame 1999 lands at (1999, 13993 % 3000) = (1999,
    // 1993), also blue because 1999 is odd.
    for (int i = 0; i < 2000; ++i)
        frames.push_back(gif_solid(i % 3000, (i * 7) % 3000, 1, 1, static_cast<GifPixelType>(1 + i % 2), 0));
    // The final frame has a delay, so it is the picture shown, and its red covers (10, 10) and
    // (11, 10).
    GifFrame last = gif_solid(10, 10, 2, 1, 1, 10);
    last.disposal = 2;
    frames.push_back(last);
    ASSERT_TRUE(write_gif(path("many.gif"), 3000, 3000, {kWhite, kRed, kBlue}, 0, frames));
    const auto start = process_cpu_ms();
    const QImage image = load(path("many.gif"));
    // Processor time is measured rather than wall time, so a busy machine does not fail the bound.
    // A per-frame copy of 9 million pixels over 2000 frames would go far past it.
    EXPECT_LT(process_cpu_ms() - start, 3000);   // processor time: the work, not the load
    ASSERT_EQ(image.size(), QSize(3000, 3000));
    EXPECT_EQ(at(image, 0, 0), kRed) << "the first frame";
    EXPECT_EQ(at(image, 1, 7), kBlue) << "the second";
    EXPECT_EQ(at(image, 1999, (1999 * 7) % 3000), kBlue) << "the last tiny one";
    EXPECT_EQ(at(image, 11, 10), kRed) << "the frame shown";
    EXPECT_EQ(at(image, 5, 5), kMagenta) << "untouched canvas";
}

// Images without a delay are composed in until one with a delay; a small
// file of many such images, each far larger than the canvas, made the
// decoder read pixels for seconds on end. The reading ends after a bound,
// and the picture is what was composed by then.
TEST_F(Pictures, GifImagesReadForOneFrameAreBounded)
{
    const int side = 2000;
    ASSERT_TRUE(write_gif(path("one.gif"), side, side, {kWhite, kRed}, 0, {gif_solid(0, 0, side, side, 1, 0)}));
    const std::vector<unsigned char> one = read_bytes(path("one.gif"));
    // The signature, the screen and its two-colour table; then the image
    // (with its graphic control) up to the trailer.
    const std::size_t head = 6 + 7 + 6;
    // The file must hold more than the header and the trailer for there to be an image block to
    // copy.
    ASSERT_GT(one.size(), head + 1);
    // The trailer byte is left off each copy and added once at the end.
    ASSERT_EQ(one.back(), ';');
    const int copies = 300;  // 1.2 billion pixels to read in all
    // 300 * 2000 * 2000 is 1.2 billion pixels, more than eight times kImgGifDecodePixels, so
    // reading stops long before the last image.
    ASSERT_GT(static_cast<long long>(copies) * side * side, 8 * kImgGifDecodePixels);
    std::vector<unsigned char> many(one.begin(), one.begin() + head);
    for (int i = 0; i < copies; ++i)
        many.insert(many.end(), one.begin() + head, one.end() - 1);
    many.push_back(';');
    // A solid image compresses well, so 300 copies of a 2000 x 2000 image stay under 4 MiB.
    ASSERT_LT(many.size(), 4u << 20) << "a small file";
    write_bytes(path("many.gif"), many);
    // With the screen at 4 x 4, the first image alone already covers the whole canvas in red.
    gif_set_screen(path("many.gif"), 4, 4);
    for (int round = 0; round < 2; ++round) {  // the same file again
        const auto start = process_cpu_ms();
        const QImage image = load(path("many.gif"));
        EXPECT_LT(process_cpu_ms() - start, 3000);   // processor time: the work, not the load
        ASSERT_EQ(image.size(), QSize(4, 4));
        EXPECT_TRUE(all_of(image, kRed)) << "the images read before the bound";
    }
    int w = 0, h = 0;
    const auto start = process_cpu_ms();
    // Reading the size walks the same file and must also stay within the time bound.
    EXPECT_EQ(img_gif_size(path("many.gif"), w, h), 1);
    EXPECT_LT(process_cpu_ms() - start, 3000);
    EXPECT_EQ(QSize(w, h), QSize(4, 4));
}

// ---- Files that must not load ----

TEST_F(Pictures, BrokenAndHostileFilesGiveNoBitmapAndNoSize)
{
    // Good files first, then each broken in its own way.
    auto png = [](const std::string& p) { return write_png(p, png_solid(40, 30, kRed, false)); };
    auto jpg = [](const std::string& p) { return write_jpeg(p, 40, 30, JCS_RGB, kRed); };
    auto gif = [](const std::string& p) {
        return write_gif(p, 40, 30, {kWhite, kRed}, 0, {gif_solid(0, 0, 40, 30, 1)});
    };
    auto bmp = [](const std::string& p) {
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(kRed);
        return picture_files::write_bmp(p, picture);
    };
    // 40 x 30 at 24 bits with the older 12-byte header, rows of 120 bytes.
    auto core_bmp = [](const std::string& p) {
        std::vector<unsigned char> b = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 26, 0, 0, 0,
                                        12, 0, 0, 0, 40, 0, 30, 0, 1, 0, 24, 0};
        for (int i = 0; i < 30 * 120; ++i)
            b.push_back(i % 3 == 2 ? 255 : 0);
        write_bytes(p, b);
    };
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        bool size_fails;  // the header alone already fails
    };
    // The missing cases write nothing, so the loader meets a path that does not exist.
    const Case cases[] = {
        {"missing.png", [](const std::string&) {}, true},
        {"missing.gif", [](const std::string&) {}, true},
        {"empty.png", [&](const std::string& p) { write_bytes(p, {}); }, true},
        {"empty.jpg", [&](const std::string& p) { write_bytes(p, {}); }, true},
        {"empty.gif", [&](const std::string& p) { write_bytes(p, {}); }, true},
        {"empty.bmp", [&](const std::string& p) { write_bytes(p, {}); }, true},
        {"text.png", [&](const std::string& p) { spit(p, "not a picture at all"); }, true},
        {"text.jpg", [&](const std::string& p) { spit(p, "not a picture at all"); }, true},
        {"text.gif", [&](const std::string& p) { spit(p, "not a picture at all"); }, true},
        {"short.bmp", [&](const std::string& p) { spit(p, "BM1234"); }, true},
        // The reader stops where the file ends and keeps no rows past it:
        // a cut file is refused, not shown with whatever memory held.
        {"cut.bmp", [&](const std::string& p) { bmp(p); truncate_to(p, read_bytes(p).size() / 2); }, false},
        {"byte.bmp", [&](const std::string& p) { bmp(p); truncate_to(p, read_bytes(p).size() - 1); }, false},
        {"cut_core.bmp", [&](const std::string& p) { core_bmp(p); truncate_to(p, read_bytes(p).size() - 5); }, false},
        {"cut.png", [&](const std::string& p) { png(p); truncate_to(p, read_bytes(p).size() / 2); }, false},
        {"cut.jpg", [&](const std::string& p) { jpg(p); truncate_to(p, read_bytes(p).size() / 2); }, true},
        {"scan.jpg", [&](const std::string& p) { jpg(p); ASSERT_TRUE(jpeg_cut_in_scan(p)); }, false},
        {"cut.gif", [&](const std::string& p) { gif(p); truncate_to(p, read_bytes(p).size() - 8); }, false},
        {"header.png", [&](const std::string& p) { png(p); truncate_to(p, 33); }, false},
        {"huge.png",
         [&](const std::string& p) {
             PngSpec s;
             s.width = s.height = 100000;
             s.header_only = true;
             write_png(p, s);
         },
         true},
        {"wide.png",
         [&](const std::string& p) {
             PngSpec s;
             s.width = kImgMaxSide + 1;
             s.header_only = true;
             write_png(p, s);
         },
         true},
        {"huge.jpg", [&](const std::string& p) { jpg(p); jpeg_set_size(p, 60000, 60000); }, true},
        {"zero.jpg", [&](const std::string& p) { jpg(p); jpeg_set_size(p, 40, 0); }, true},
        {"huge.gif", [&](const std::string& p) { gif(p); gif_set_screen(p, 65535, 65535); }, true},
        {"zero.gif", [&](const std::string& p) { gif(p); gif_set_screen(p, 0, 30); }, true},
        {"huge.bmp",
         [&](const std::string& p) {
             QImage small(2, 2, QImage::Format_RGB32);
             small.fill(kRed);
             picture_files::write_bmp(p, small);
             std::vector<unsigned char> b = read_bytes(p);
             b[18] = b[19] = b[20] = 0x7F;
             b[22] = b[23] = b[24] = 0x7F;
             write_bytes(p, b);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make(path(c.name));
        // Both kinds of load share the one 5-second processor-time bound.
        const auto start = process_cpu_ms();
        EXPECT_TRUE(load(path(c.name)).isNull());
        EXPECT_TRUE(load(path(c.name), kMagenta, kImgDevice).isNull());
        EXPECT_LT(process_cpu_ms() - start, 5000);   // processor time: the work, not the load
        if (c.size_fails) {
            // The outputs start at 7, so a reset to 0 can be seen. Cases with size_fails false
            // must still refuse to load, but their size reading is not checked.
            int w = 7, h = 7;
            EXPECT_EQ(img_read_size(path(c.name), w, h), 0);
            EXPECT_EQ(QSize(w, h), QSize(0, 0));
        }
    }
    // The good files load, so the cases above failed for their fault.
    ASSERT_TRUE(png(path("ok.png")) && jpg(path("ok.jpg")) && gif(path("ok.gif")) && bmp(path("ok.bmp")));
    core_bmp(path("ok_core.bmp"));
    for (const char* name : {"ok.png", "ok.jpg", "ok.gif", "ok.bmp", "ok_core.bmp"})
        EXPECT_EQ(load(path(name)).size(), QSize(40, 30)) << name;
    // The last pixel of the top row being red shows the short-header file is read with its full
    // rows.
    EXPECT_EQ(at(load(path("ok_core.bmp")), 39, 0), kRed);
    // A folder or a device is no picture.
    std::filesystem::create_directory(path("folder.png"));
    EXPECT_TRUE(load(path("folder.png")).isNull());
    int w = 7, h = 7;
    EXPECT_EQ(img_read_size(path("folder.png"), w, h), 0);
}

TEST_F(Pictures, NamedPipesAreNoPictures)
{
    // A pipe that already holds a whole picture (and more) is still not read:
    // one with no writer would hold the program in its open or its reads.
    ASSERT_TRUE(write_png(path("ok.png"), png_solid(40, 30, kRed, false)) &&
                write_jpeg(path("ok.jpg"), 40, 30, JCS_RGB, kRed) &&
                write_gif(path("ok.gif"), 40, 30, {kWhite, kRed}, 0, {gif_solid(0, 0, 40, 30, 1)}));
    for (const char* ext : {".png", ".jpg", ".gif"}) {
        SCOPED_TRACE(ext);
        std::vector<unsigned char> bytes = read_bytes(path(std::string("ok") + ext));
        ASSERT_FALSE(bytes.empty());
        // Zero padding to 32768 bytes means the pipe holds the whole picture and more, so missing
        // data cannot be the reason it is refused.
        bytes.resize(32768, 0);
        const std::string pipe = path(std::string("pipe") + ext);
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        // Each read of the pipe gets the picture afresh.
        auto with_picture_in_pipe = [&](const std::function<void()>& read) {
            // O_RDWR with O_NONBLOCK opens without waiting for another end. The write must then
            // complete in full, or the case stops.
            const int fd = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
            // The write end stays open while the loader runs and is closed only afterwards.
            read();
            ::close(fd);
        };
        // Each of the three reads runs with freshly filled pipe contents.
        with_picture_in_pipe([&] { EXPECT_TRUE(load(pipe).isNull()); });
        with_picture_in_pipe([&] { EXPECT_TRUE(load(pipe, kMagenta, kImgDevice).isNull()); });
        with_picture_in_pipe([&] {
            int w = 7, h = 7;
            EXPECT_EQ(img_read_size(pipe, w, h), 0);
            EXPECT_EQ(QSize(w, h), QSize(0, 0));
        });
        // The same bytes in a plain file load.
        EXPECT_EQ(load(path(std::string("ok") + ext)).size(), QSize(40, 30));
    }
}

// ---- Fitting and stretching ----

TEST(PictureFitting, FitsScalesDownAndAligns)
{
    // The box spans x 10 to 109 and y 20 to 69.
    const QRect box(10, 20, 100, 50);
    struct Case {
        const char* what;
        QSize picture;
        int flags;
        QRect expected;
        bool scaled;
    };
    // Centring a 20 x 10 picture gives 10 + (100 - 20) / 2 = 50 and 20 + (50 - 10) / 2 = 40. At
    // 101 x 50 the width becomes 100 and the height 50 * 100 / 101, truncated to 49. At 400 x 400
    // the width is scaled to 100 first, leaving a height still over 50, so both sides become 50
    // and x is 10 + 25 = 35. A single pixel sits at 10 + 99 / 2 = 59 and 20 + 49 / 2 = 44.
    const Case cases[] = {
        {"smaller: centred", QSize(20, 10), 0, QRect(50, 40, 20, 10), false},
        {"exactly the box", QSize(100, 50), 0, QRect(10, 20, 100, 50), false},
        {"one pixel wider", QSize(101, 50), 0, QRect(10, 20, 100, 49), true},
        {"twice as wide", QSize(200, 50), 0, QRect(10, 32, 100, 25), true},
        {"twice as tall", QSize(50, 100), 0, QRect(47, 20, 25, 50), true},
        {"wide then still too tall", QSize(400, 400), 0, QRect(35, 20, 50, 50), true},
        {"left", QSize(20, 10), 1, QRect(10, 40, 20, 10), false},
        {"right", QSize(20, 10), 2, QRect(90, 40, 20, 10), false},
        {"top", QSize(20, 10), 4, QRect(50, 20, 20, 10), false},
        {"bottom", QSize(20, 10), 8, QRect(50, 60, 20, 10), false},
        {"left and bottom", QSize(20, 10), 1 | 8, QRect(10, 60, 20, 10), false},
        {"one pixel", QSize(1, 1), 0, QRect(59, 44, 1, 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QRect out;
        // The return value says whether the picture had to be scaled down. Pictures smaller than
        // the box are placed at their own size.
        EXPECT_EQ(img_fit_size(c.picture, box, out, c.flags), c.scaled);
        EXPECT_EQ(out, c.expected);
        EXPECT_TRUE(box.contains(out)) << "never outside the box";
    }
}

TEST(PictureFitting, SmoothScalingOnlyForReductions)
{
    struct Case {
        int tw, th, pw, ph;
        bool smooth;
    };
    // Smooth scaling is expected only when the target is smaller than the picture in some
    // dimension and is not zero. Equal sizes, enlargements and a zero target all expect false.
    const Case cases[] = {
        {100, 100, 100, 100, false}, {200, 200, 100, 100, false}, {99, 100, 100, 100, true},
        {10, 10, 4000, 3000, true},  {0, 0, 10, 10, false},       {4000, 3000, 1, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(img_set_stretch_mode(c.tw, c.th, c.pw, c.ph), c.smooth)
            << c.tw << "x" << c.th << " from " << c.pw << "x" << c.ph;

    // A checkerboard enlarged keeps pure black and white; reduced it blends.
    QImage board(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            board.setPixel(x, y, (x + y) % 2 ? kWhite : qRgb(0, 0, 0));
    // 8 to 40 enlarges by a factor of 5, so every output pixel must be a copy of one board pixel.
    const QImage big = img_scaled(board, 40, 40);
    ASSERT_EQ(big.size(), QSize(40, 40));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const int v = qRed(big.pixel(x, y));
            ASSERT_TRUE(v == 0 || v == 255) << x << "," << y << " = " << v;
        }
    const QImage small = img_scaled(board, 4, 4);
    ASSERT_EQ(small.size(), QSize(4, 4));
    // Halving folds 2 x 2 blocks of black and white together. A blend would land near the middle,
    // and the test accepts anything between 60 and 200.
    const int v = qRed(small.pixel(1, 1));
    EXPECT_GT(v, 60);
    EXPECT_LT(v, 200);
}

TEST(PictureFitting, ScaledSizesAndCopiedParts)
{
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(kRed);
    for (const QSize size : {QSize(60, 10), QSize(30, 20), QSize(1, 1)}) {
        const QImage out = img_scaled(picture, size.width(), size.height());
        EXPECT_EQ(out.size(), size);
        EXPECT_EQ(out.pixel(0, 0) | 0xFF000000u, kRed);
    }
    // A zero width, a null source and an oversized target all give a null image.
    EXPECT_TRUE(img_scaled(picture, 0, 10).isNull());
    EXPECT_TRUE(img_scaled(QImage(), 10, 10).isNull());
    EXPECT_TRUE(img_scaled(picture, 100000, 100000).isNull()) << "no huge bitmap";
    // The copied part takes the requested rectangle's size.
    const QImage part = img_copy_bitmap(picture, QRect(2, 3, 4, 5));
    EXPECT_EQ(part.size(), QSize(4, 5));
}

}  // namespace
