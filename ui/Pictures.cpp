/*
 * Turns picture indexes and names into Qt pixmaps and icons read from the compiled-in resources.
 * Every lookup passes through Load, which registers the resource set before the first read. Row
 * and tree pictures are cached on first request, while toolbar icons, program icon, banner and
 * splash are built anew on each call.
 */
#include "ui/Pictures.h"

#include <QString>
#include <array>

// The resources live in a static library: register them before first use.
static void LoadPictureResources()
{
    // The static's initialiser runs once. Q_INIT_RESOURCE must not be used inside a namespace, so
    // this function stands before ui opens.
    static const bool loaded = [] {
        Q_INIT_RESOURCE(quillrane);
        return true;
    }();
    (void)loaded;
}

namespace ui {

namespace {

QPixmap Load(const QString& name)
{
    LoadPictureResources();
    return QPixmap(QStringLiteral(":/pictures/") + name + QStringLiteral(".png"));
}

const char* const kRowNames[kRowPictureCount] = {
    "row_00_deleted",          "row_01_spam",          "row_02_spam_deleted",  "row_03_not_plain",
    "row_04_plain",            "row_05_priority_highest", "row_06_priority_high", "row_07_priority_low",
    "row_08_ticked",           "row_09_unticked",      "row_10_check_deleted", "row_11_trusted",
};

} // namespace

QPixmap RowPicture(int index)
{
    static std::array<QPixmap, kRowPictureCount> cache;
    if (index < 0 || index >= kRowPictureCount)
        return {};
    // A picture that failed to load stays null and is tried again at the next request.
    if (cache[index].isNull())
        cache[index] = Load(QString::fromLatin1(kRowNames[index]));
    return cache[index];
}

QPixmap TreePicture(int index)
{
    static std::array<QPixmap, kTreePictureCount> cache;
    if (index < 0 || index >= kTreePictureCount)
        return {};
    // The number is padded to two digits: index 7 loads "tree_07".
    if (cache[index].isNull())
        cache[index] = Load(QStringLiteral("tree_%1").arg(index, 2, 10, QLatin1Char('0')));
    return cache[index];
}

QIcon ToolbarIcon(ToolbarPicture picture)
{
    static const char* const names[] = {"tb_check_header", "tb_check_body", "tb_stop",        "tb_delete",
                                        "tb_configure",    "tb_properties", "tb_mail_program"};
    // The names must keep the order of the enum, whose value is the index here without a range
    // check.
    return QIcon(Load(QString::fromLatin1(names[static_cast<int>(picture)])));
}

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {16, 32, 64})
        icon.addPixmap(Load(QStringLiteral("quillrane_%1").arg(size)));
    return icon;
}

QPixmap BannerPicture() { return Load(QStringLiteral("banner")); }
QPixmap SplashPicture() { return Load(QStringLiteral("splash")); }

} // namespace ui
