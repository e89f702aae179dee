// The part-encoder registry and the MIME entry's content types.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/Files.h"
#include "protocol/IdMessage.h"
#include "protocol/IdMessageCoder.h"

namespace {

// A message made during static initialisation, before main.
TIdMessage gEarlyMessage;

TEST(PartEncoderRegistry, HoldsTheBuiltInEntriesBeforeMain)
{
    // The order in which static objects of different source files are constructed is not fixed, so
    // a message made this early works only if the registry fills itself on first use or needs no
    // earlier setup.
    EXPECT_EQ(gEarlyMessage.AttachmentEncoding(), "MIME");
    // The addresses are compared, so the part list must refer to the registry's own entry and not
    // to a copy of it.
    EXPECT_EQ(&gEarlyMessage.PartList.SelectedEncoder(), &FindPartEncoder("MIME"));
}

TEST(PartEncoderRegistry, FindsNamesInAnyCase)
{
    EXPECT_EQ(&FindPartEncoder("mime"), &FindPartEncoder("MIME"));
    EXPECT_NE(&FindPartEncoder("uue"), &FindPartEncoder("xxe"));
    try {
        FindPartEncoder("BINHEX");
        ADD_FAILURE() << "no exception";
    } catch (const EIdException& e) {
        // The name appears in the text as the caller spelled it.
        EXPECT_STREQ(e.what(), "Message encoder not found: BINHEX");
    }
}

TEST(PartEncoderRegistry, EntriesCreateTheirEncoders)
{
    // The temporary unique_ptr lives until the end of the full expression, so the pointer given to
    // the cast is still valid when it is tested.
    EXPECT_NE(dynamic_cast<TIdMessageEncoderMIME*>(FindPartEncoder("MIME").CreateEncoder().get()), nullptr);
    EXPECT_NE(dynamic_cast<TIdMessageEncoderUUE*>(FindPartEncoder("UUE").CreateEncoder().get()), nullptr);
    EXPECT_NE(dynamic_cast<TIdMessageEncoderXXE*>(FindPartEncoder("XXE").CreateEncoder().get()), nullptr);

    // It hands out a UUE encoder, so the cast below can recognise that this entry was the one
    // used.
    struct Custom : TIdMessageEncoderInfo {
        std::unique_ptr<TIdMessageEncoder> CreateEncoder() const override
        {
            return std::make_unique<TIdMessageEncoderUUE>();
        }
    };
    // The registry takes over the entry, and the test does not remove it again, so the name must
    // not clash with one that other tests look up.
    RegisterPartEncoder("Custom-Test", std::make_unique<Custom>());
    EXPECT_NE(dynamic_cast<TIdMessageEncoderUUE*>(FindPartEncoder("custom-test").CreateEncoder().get()), nullptr);
}

TEST(PartEncoderRegistry, MimeEntrySetsMultipartTypes)
{
    const TIdMessageEncoderInfo& mime = FindPartEncoder("MIME");
    TIdMessage m;
    m.ContentType = "text/plain;";
    // The parts must be recounted after each change and before the headers are prepared, because
    // the multipart type is chosen from the tallies. With no parts the content type stays as it
    // was.
    m.PartList.RecountParts();
    mime.PrepareMultipartHeaders(m);
    EXPECT_EQ(m.ContentType, "text/plain;");

    new TIdText(&m.PartList);
    m.PartList.RecountParts();
    mime.PrepareMultipartHeaders(m);
    EXPECT_EQ(m.ContentType, "multipart/alternative; boundary=\"=_NextPart_2rfkwdrksadvnqw3nerasdf\"");

    // The file need not exist, since preparing the headers does not open it.
    auto* a = new TIdAttachment(&m.PartList, "/nonexistent/a.bin");
    m.PartList.RecountParts();
    mime.PrepareMultipartHeaders(m);
    EXPECT_EQ(m.ContentType, "multipart/mixed; boundary=\"=_NextPart_2rfkwdrksadvnqw3nerasdf\"");

    a->ExtraHeaders.StoreValue("Content-ID", "<img1@host>");
    m.PartList.RecountParts();
    EXPECT_EQ(m.PartList.RelatedPartTally, 1);
    mime.PrepareMultipartHeaders(m);
    EXPECT_EQ(m.ContentType, "multipart/related; type=\"multipart/alternative\"; "
                             "boundary=\"=_NextPart_2relrfksadvnqwdrkw3nerasdf\"");

    // The other entries leave the content type alone.
    m.ContentType = "text/plain;";
    FindPartEncoder("UUE").PrepareMultipartHeaders(m);
    EXPECT_EQ(m.ContentType, "text/plain;");
}

TEST(PartEncoderRegistry, SelectionFollowsTheMessage)
{
    TIdMessage m;
    m.SetAttachmentEncoding("uue");
    EXPECT_EQ(m.AttachmentEncoding(), "uue");
    // A refused name must leave the earlier selection in place.
    EXPECT_THROW(m.SetAttachmentEncoding("BINHEX"), EIdException);
    EXPECT_EQ(m.AttachmentEncoding(), "uue");
    m.SetEncoding(meMIME);
    EXPECT_EQ(m.AttachmentEncoding(), "MIME");
    m.SetEncoding(meUU);
    EXPECT_EQ(m.AttachmentEncoding(), "UUE");
    EXPECT_EQ(m.Encoding(), meUU);
    // Clearing the message drops its contents but keeps the chosen encoding.
    m.ClearMessage();
    EXPECT_EQ(m.Encoding(), meUU);
    EXPECT_EQ(m.AttachmentEncoding(), "UUE");
}

TEST(PartEncoderRegistry, AttachmentEncodesItsFileWithTheSelectedEncoder)
{
    std::string path = plat::NewTempFile();
    ASSERT_TRUE(plat::WriteFileAtomic(path, "hello"));
    TIdMessage m;
    auto* a = new TIdAttachment(&m.PartList, path);
    a->OwnsSavedFile = true;
    a->AttachName = "hello.txt";
    std::ostringstream mime;
    a->EncodeAttachmentFile(mime);
    EXPECT_EQ(mime.str(), "aGVsbG8=\r\n");
    m.SetEncoding(meUU);
    std::ostringstream uue;
    a->EncodeAttachmentFile(uue);
    EXPECT_EQ(uue.str().substr(0, 20), "begin 660 hello.txt\r");
}

} // namespace
