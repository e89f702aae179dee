/* Draws the configuration wizard's header picture (an envelope with a tick
 * over a soft gradient) and writes it as resources/wizard/header.jpg.
 * Build and run: cc scripts/make_wizard_header.c -ljpeg -lm -o /tmp/mkhdr && /tmp/mkhdr resources/wizard/header.jpg */
#include <stddef.h>
#include <stdio.h>

#include <jpeglib.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#define W 64
#define H 64

/* Rows are contiguous RGB triples, so a row's address can go straight to libjpeg as a scanline. */
static unsigned char img[H][W][3];

/* Blends a colour over the pixel with opacity a: 200 under 0 at a = 0.25 gives 150. Points off the
   picture are dropped, but a must stay within 0..1, as nothing clamps the result to a byte. */
static void put(int x, int y, int r, int g, int b, double a)
{
    if (x < 0 || y < 0 || x >= W || y >= H)
        return;
    unsigned char* p = img[y][x];
    p[0] = (unsigned char)(p[0] * (1 - a) + r * a);
    p[1] = (unsigned char)(p[1] * (1 - a) + g * a);
    p[2] = (unsigned char)(p[2] * (1 - a) + b * a);
}

/* Distance from (px,py) to the segment (ax,ay)-(bx,by). */
static double seg(double px, double py, double ax, double ay, double bx, double by)
{
    double dx = bx - ax, dy = by - ay;
    /* Projects the point onto the segment as a fraction of its length; clamping to 0..1 makes the
       nearer end count beyond the ends. The ends must differ, or this divides by zero. */
    double t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
    if (t < 0) t = 0;
    if (t > 1) t = 1;
    double qx = ax + t * dx - px, qy = ay + t * dy - py;
    return sqrt(qx * qx + qy * qy);
}

static void line(double ax, double ay, double bx, double by, double w, int r, int g, int b)
{
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            /* Measured from the pixel's centre to the stroke's edge, negative inside. For w = 2
               along y = 18, rows 17 and 18 are solid, while rows 16 and 19 get d = 0.5 and half
               opacity. */
            double d = seg(x + 0.5, y + 0.5, ax, ay, bx, by) - w / 2;
            if (d < 1)
                put(x, y, r, g, b, d <= 0 ? 1 : 1 - d);
        }
}

int main(int argc, char** argv)
{
    const char* out = argc > 1 ? argv[1] : "header.jpg";
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            double t = (double)(x + y) / (W + H);
            img[y][x][0] = (unsigned char)(236 - 40 * t);
            img[y][x][1] = (unsigned char)(244 - 25 * t);
            img[y][x][2] = (unsigned char)(250 - 10 * t);
        }
    /* Envelope body. */
    for (int y = 18; y < 48; ++y)
        for (int x = 8; x < 52; ++x)
            put(x, y, 255, 252, 240, 1);
    line(8, 18, 52, 18, 2, 0, 64, 128);
    line(8, 48, 52, 48, 2, 0, 64, 128);
    line(8, 18, 8, 48, 2, 0, 64, 128);
    line(52, 18, 52, 48, 2, 0, 64, 128);
    line(8, 18, 30, 35, 2, 0, 64, 128);
    line(52, 18, 30, 35, 2, 0, 64, 128);
    /* A green disc with a tick at the lower right. */
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            double d = hypot(x + 0.5 - 48, y + 0.5 - 46) - 12;
            if (d < 1)
                put(x, y, 160, 201, 105, d <= 0 ? 1 : 1 - d);
        }
    line(42, 46, 47, 51, 3, 255, 255, 255);
    line(47, 51, 55, 40, 3, 255, 255, 255);

    struct jpeg_compress_struct c;
    struct jpeg_error_mgr err;
    FILE* f = fopen(out, "wb");
    if (!f)
        return 1;
    /* The error manager must be in place before the compressor is created, since creation can
       already report errors through it. */
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = W;
    c.image_height = H;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    /* The defaults depend on in_color_space and reset the quality tables, so this sits between the
       two. */
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 92, TRUE);
    jpeg_start_compress(&c, TRUE);
    /* jpeg_write_scanlines advances next_scanline, which ends the loop. */
    while (c.next_scanline < H) {
        JSAMPROW row = img[c.next_scanline][0];
        jpeg_write_scanlines(&c, &row, 1);
    }
    /* Flushes the remaining output to f, so it must precede fclose. */
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    fclose(f);
    return 0;
}
