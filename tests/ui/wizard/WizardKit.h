#pragma once
// A wizard over a program folder of its own, with the fake services reset,
// and the small steps a user takes in it.
#include <QCheckBox>
#include <algorithm>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>

#include "tests/ui/FakeUiServices.h"
#include "ui/TRFlatCustomMaskEdit.h"
#include "ui/wizard/w_mailcfg.h"

namespace uitest {

class WizardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Fake().Reset();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with an empty
        // dir_.
        ASSERT_TRUE(tmp_.isValid());
        dir_ = tmp_.path().toStdString() + "/";
        ::setenv("QUILLRANE_KEYFILE", (dir_ + "key/secret.key").c_str(), 1);
    }
    void TearDown() override
    {
        // Goes first, while the key file variable is still set and the folder still exists.
        wizard_.reset();
        ::unsetenv("QUILLRANE_KEYFILE");
    }

    // Made hidden, as the main window makes it; Show() then shows it.
    ui::TfrmMailCheck& Make()
    {
        wizard_ = std::make_unique<ui::TfrmMailCheck>(nullptr, dir_);
        return *wizard_;
    }
    ui::TfrmMailCheck& Show()
    {
        // An existing wizard is reused, so a second Show after a save or a close reopens the same
        // object.
        if (!wizard_)
            Make();
        wizard_->show();
        return *wizard_;
    }
    ui::TfrmMailCheck& W() { return *wizard_; }

    template <class T>
    T* Find(const char* name)
    {
        T* w = wizard_->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    ui::TRFlatMaskEdit* Box(const char* name) { return Find<ui::TRFlatMaskEdit>(name); }
    QTreeWidget* List(const char* name) { return Find<QTreeWidget>(name); }
    void Click(const char* name) { QTest::mouseClick(Find<QPushButton>(name), Qt::LeftButton); }
    void Next() { Click("btnNext"); }
    void Prior() { Click("btnPrior"); }
    void GoTo(int page)
    {
        while (W().PageNumber() < page)
            Next();
        while (W().PageNumber() > page)
            Prior();
    }
    // Types into a box as a user does: focus, clear, keys.
    void Type(const char* name, const QString& text)
    {
        QWidget* w = wizard_->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(w, nullptr) << name;
        bool ascii = true;
        for (QChar c : text)
            ascii = ascii && c.unicode() < 0x7f;
        if (!ascii) {
            // Keys of other scripts cannot be simulated; the text goes in as
            // an input method would put it.
            QLineEdit* edit = qobject_cast<QComboBox*>(w) ? qobject_cast<QComboBox*>(w)->lineEdit()
                                                          : qobject_cast<QLineEdit*>(w);
            ASSERT_NE(edit, nullptr) << name;
            edit->setText(text);
            emit edit->textEdited(text);
            return;
        }
        if (auto* box = qobject_cast<ui::TRFlatMaskEdit*>(w)) {
            box->SetText(QString());
            QTest::keyClicks(box, text);
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            combo->lineEdit()->clear();
            QTest::keyClicks(combo->lineEdit(), text);
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            edit->clear();
            QTest::keyClicks(edit, text);
        }
    }
    // As a user does on the desktop: a click at x into the box of the active
    // window, then the keys; x < 0 is the box's middle.
    void ClickAndType(const char* name, int x, const QString& keys)
    {
        ui::TRFlatMaskEdit* box = Box(name);
        ASSERT_NE(box, nullptr);
        wizard_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(wizard_.get()));
        QTest::mouseClick(box, Qt::LeftButton, {},
                         QPoint(x < 0 ? box->width() / 2 : std::min(x, box->width() - 2), box->height() / 2));
        ASSERT_TRUE(box->hasFocus()) << name;
        QTest::keyClicks(box, keys);
    }
    static QStringList Column(QTreeWidget* list, int column = 0)
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(column);
        return out;
    }
    std::string Path(const std::string& name) const { return dir_ + name; }
    static std::string Read(const std::string& path)
    {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    static void Write(const std::string& path, const std::string& bytes)
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    void WriteIni(const std::string& bytes) { Write(Path("wendrake.ini"), bytes); }
    std::string Ini() const { return Read(dir_ + "wendrake.ini"); }

    // Members are destroyed in reverse order, so the folder is removed last.
    QTemporaryDir tmp_;
    std::string dir_;
    std::unique_ptr<ui::TfrmMailCheck> wizard_;
};

} // namespace uitest
