// Records written many at a time: the record file's batch append and the
// mail list saved in batches.
#include <gtest/gtest.h>

#include <string>

#include "engine/MailListModel.h"
#include "engine/MailListRecord.h"
#include "engine/RecordFile.h"
#include "tests/engine/EngineDataScratch.h"

TEST(RecordFileTest, AppendManyGoesAfterTheLastWholeRecord)
{
    EngineDataScratch dir;
    std::string path = dir.Path("list.rec");
    EngineDataScratch::Write(path, "aaaabbbbcc");   // two records and a short piece
    RecordFile f(4);
    ASSERT_TRUE(f.OpenAppend(path));
    ASSERT_TRUE(f.AppendMany("111122223333", 3));
    EXPECT_EQ(f.Count(), 5u);
    ASSERT_TRUE(f.AppendMany("", 0));
    EXPECT_EQ(f.Count(), 5u);
    f.Close();
    EXPECT_EQ(EngineDataScratch::Read(path), "aaaabbbb111122223333");
    EXPECT_FALSE(f.AppendMany("4444", 1));   // closed
}

TEST(MailListSave, RowsAcrossSeveralWritesComeBackInOrder)
{
    EngineDataScratch dir;
    // A longer list is left there, so the save has to cut it.
    EngineDataScratch::Write(dir.Path("all.rec"), std::string(200 * kMailListRecordSize, 'z'));
    for (int rows : {0, 1, 63, 64, 65, 130}) {
        MailListModel model;
        for (int i = 0; i < rows; ++i) {
            MailListRecord r;
            r.SubjectText = "subject " + std::to_string(i);
            r.MessageKey = "<" + std::to_string(i) + "@example.org>";
            model.AddMailRow(r);
        }
        model.SaveMailList(dir.Path("all.rec"));
        EXPECT_EQ(EngineDataScratch::Read(dir.Path("all.rec")).size(), rows * kMailListRecordSize) << rows;
        MailListModel back;
        back.LoadMailList(dir.Path("all.rec"), true);
        ASSERT_EQ(back.RowCount(), static_cast<std::size_t>(rows));
        for (int i = 0; i < rows; ++i)
            EXPECT_EQ(back.Row(i).SubItems[siSubject], "subject " + std::to_string(i)) << rows << " " << i;
    }
}
