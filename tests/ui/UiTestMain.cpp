// The UI tests' main: one QApplication for the process, offscreen unless a
// display was asked for, and the fake services installed before any test.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#include "tests/ui/FakeUiServices.h"
#include "ui/ProgramEntry.h"

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ui::InstallFontSubstitutes();
    ::testing::InitGoogleTest(&argc, argv);
    uitest::FakeUiServices fake;
    ui::SetServices(&fake);
    const int rc = RUN_ALL_TESTS();
    ui::SetServices(nullptr);
    return rc;
}
