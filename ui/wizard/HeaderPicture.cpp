/*
 * Turns JPEG bytes into a QImage through libjpeg and supplies the wizard's picture from the
 * program's resources. Library errors come back by longjmp to DecodeInto, which reports them as
 * false, and callers then get a null image.
 */
#include "ui/wizard/HeaderPicture.h"

#include <QFile>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

// The resources of a static library are registered only when asked for.
static void InitWizardResources() { Q_INIT_RESOURCE(wizard); }

namespace ui {

namespace {

// mgr must stay the first member: OnError gets a pointer to it and casts that to the whole struct.
struct ErrorJump {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return; its default handler would end the program.
[[noreturn]] void OnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1);
}

void Silence(j_common_ptr, int) {}

// Decodes into rows of out; only plain C objects live in this frame, so the
// jump out of the library leaves nothing undestroyed.
bool DecodeInto(const unsigned char* data, unsigned long size, QImage* out)
{
    jpeg_decompress_struct info;
    ErrorJump err;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = OnError;
    err.mgr.emit_message = Silence;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Must be set between reading the header and starting, as the start fixes the output format
    // and sizes.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    if (info.output_width == 0 || info.output_height == 0 || info.output_width > 4096 || info.output_height > 4096) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    *out = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height), QImage::Format_RGB888);
    // jpeg_read_scanlines advances output_scanline, which ends the loop. Rows are fetched through
    // scanLine because QImage pads them to four bytes: 5 pixels take 16 bytes, not 15.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out->scanLine(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

QImage DecodeJpeg(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    QImage image;
    // A failure midway leaves image partly filled, so a fresh null image is returned instead.
    if (!DecodeInto(reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<unsigned long>(bytes.size()),
                    &image))
        return {};
    return image;
}

QImage WizardHeaderPicture()
{
    static const bool once = (InitWizardResources(), true);
    (void)once;
    QFile f(QStringLiteral(":/wizard/header.jpg"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return DecodeJpeg(f.readAll());
}

} // namespace ui
