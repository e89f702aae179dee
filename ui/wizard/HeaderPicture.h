#pragma once
// The wizard's header picture: a JPEG compiled into the program, decoded
// with libjpeg directly.
#include <QByteArray>
#include <QImage>

namespace ui {

// An RGB image of the JPEG bytes; a null image when they are no JPEG the
// library can decode.
QImage DecodeJpeg(const QByteArray& bytes);
// The header picture from the resources; null when it is missing.
QImage WizardHeaderPicture();

} // namespace ui
