// The message window opened through the real main window: the toolbar
// button and the menu command "信件属性", Enter and a double click on the mail
// list, for a content-check row whose files lie in tmp and for a summary
// row that has none.
#include <QAbstractItemModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "tests/ui/WindowTestKit.h"
#include "ui/MailListView.h"
#include "ui/letter.h"

namespace {

using namespace uitest;

TEST(LetterFromList, EveryOpeningCommandShowsTheSelectedMessage)
{
    Fake().Reset();
    ProgramFolder folder;
    folder.WriteIni("[account]\r\nu{0}=pop.x[pw]\r\n");
    auto w = MakeWindow(folder);
    // The files a content check leaves (written after start-up, which empties tmp).
    folder.WriteBytes("tmp/_c1@x_", G("<p>内容检查的正文</p>\r\n"));
    folder.WriteBytes("tmp/_c1@x_.msg", "Subject: content\r\nMessage-ID: <c1@x>\r\n");
    w->Rows().AddMailRow(Record(G("王五 <ww@example.cn>"), G("内容检查"), "<c1@x>"));
    w->Rows().AddMailRow(Record("s@example.com", G("摘要检查"), "<s1@x>"));

    struct Seen {
        QString from, text, html, prop;
    };
    std::vector<Seen> seen;
    Fake().onModalForm = [&](QWidget& form) {
        auto& m = dynamic_cast<ui::TfrmMailprop&>(form);
        seen.push_back({m.lbFrom->text(), m.memText->toPlainText(), m.memoHTML->toPlainText(),
                        m.memProp->toPlainText()});
    };
    auto expectContent = [&](const char* how) {
        ASSERT_FALSE(seen.empty()) << how;
        const Seen& s = seen.back();
        EXPECT_EQ(s.from, Q("发件人：王五 <ww@example.cn>")) << how;
        EXPECT_EQ(s.html, Q("<p>内容检查的正文</p>")) << how;
        EXPECT_TRUE(s.text.contains(Q("内容检查的正文")) && !s.text.contains('<')) << how;
        EXPECT_EQ(s.prop, Q("Subject: content\nMessage-ID: <c1@x>")) << how;
    };

    ui::TMailListView& list = *w->lvMailList;
    list.SelectRow(0);
    QTest::mouseClick(w->sbtnProp, Qt::LeftButton);
    expectContent("toolbar");
    Action(*w, "N43")->trigger();
    expectContent("menu");
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_Return);
    expectContent("Enter");
    const QRect cell = list.visualRect(list.model()->index(0, 7));
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cell.center());
    expectContent("double click");
    EXPECT_EQ(seen.size(), 4u);

    // The summary row: labels only.
    list.SelectRow(1);
    QTest::mouseClick(w->sbtnProp, Qt::LeftButton);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen.back().from, Q("发件人：s@example.com"));
    EXPECT_TRUE(seen.back().text.isEmpty());
    EXPECT_TRUE(seen.back().html.isEmpty());
    EXPECT_TRUE(seen.back().prop.isEmpty());
    EXPECT_EQ(Fake().modals, std::vector<QString>(5, "frmMailprop"));
    EXPECT_TRUE(ui::frmMailprop.isNull());
    Fake().Reset();
}

} // namespace
