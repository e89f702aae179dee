#include "protocol/IdMessage.h"

#include <fstream>
#include <typeinfo>

#include "platform/ByteText.h"
#include "platform/DateTime.h"
#include "platform/Files.h"
#include "protocol/IdMessageCoder.h"

namespace {

const char kLibraryName[] = "Wendrake 9.00.10";


// The parameter's value after the first "NAME=" of an upper-cased content
// type: up to the next double quote when it begins with one, else up to the
// first ";".
std::string ParameterOf(const std::string& contentType, std::string_view key)
{
    std::string t = plat::UpperCase(contentType);
    std::size_t p = QuickTextPos(key, t);
    if (p == 0)
        return std::string();
    // QuickTextPos counts from 1. In "TEXT/PLAIN; CHARSET=UTF-8; X=1" it gives 13 for "CHARSET=",
    // so 12 + 8 characters go and "UTF-8; X=1" is left.
    t.erase(0, p - 1 + key.size());
    if (!t.empty() && t[0] == '"') {
        t.erase(0, 1);
        return SplitOff(t, "\"", false);
    }
    return SplitOff(t, ";", false);
}

// One step of filling the properties: a field whose text cannot be read
// keeps what was read of it, and the next step runs.
template <class F>
void Step(F&& f)
{
    // Only these two kinds are swallowed; anything else, such as running out of memory, leaves
    // ParseHeaderFields.
    try {
        f();
    } catch (const EIdEmailParseError&) {
    } catch (const plat::EConvertError&) {
    }
}

} // namespace

// ---- TIdMIMEBoundary -------------------------------------------------------------

void TIdMIMEBoundary::PushBoundary(const std::string& boundary)
{
    // Parsing the same headers twice in a row therefore leaves one entry. A push skipped here has
    // no entry of its own, so a pop meant for it removes the earlier one.
    if (!FBoundaries.empty() && plat::SameText(boundary, FBoundaries.front()))
        return;
    if (!boundary.empty())
        FBoundaries.insert(FBoundaries.begin(), boundary);
}

void TIdMIMEBoundary::PopBoundary()
{
    if (!FBoundaries.empty())
        FBoundaries.erase(FBoundaries.begin());
}

std::string TIdMIMEBoundary::BoundaryFromContentType(const std::string& contentType)
{
    return ParameterOf(contentType, "BOUNDARY=");
}

// ---- parts -----------------------------------------------------------------------

TIdMessagePart::TIdMessagePart(TIdMessageParts*) : TCollectionItem(nullptr)
{
    throw EIdCanNotCreateMessagePart();
}

// Subclasses come through here: the Descendant tag is protected, so code outside the class family
// cannot name it.
TIdMessagePart::TIdMessagePart(TIdMessageParts* collection, Descendant) : TCollectionItem(collection) {}

void TIdMessagePart::CheckSameClass(const TCollectionItem& source) const
{
    // typeid compares the exact dynamic classes, so a subclass is refused too. The static_casts in
    // the CopyContentFrom methods rely on this check having run.
    if (typeid(source) != typeid(*this))
        throw plat::EConvertError("Cannot assign a " + source.ClassName() + " to a " + ClassName());
}

void TIdMessagePart::CopyContentFrom(const TCollectionItem& source)
{
    CheckSameClass(source);
    const auto& src = static_cast<const TIdMessagePart&>(source);
    SetContentTransfer(src.ContentTransfer());
    SetContentType(src.ContentType());
    ExtraHeaders = src.ExtraHeaders;
}

TIdAttachment::TIdAttachment(TIdMessageParts* collection, const std::string& storedPath)
    : TIdMessagePart(collection, Descendant{}), SavedPath(storedPath)
{
    std::size_t slash = storedPath.find_last_of('/');
    AttachName = slash == std::string::npos ? storedPath : storedPath.substr(slash + 1);
}

TIdAttachment::~TIdAttachment()
{
    // Bytes only held in memory never made a file.
    if (OwnsSavedFile && !SavedPath.WrittenPath().empty())
        plat::DeleteFileAt(SavedPath.WrittenPath());
}

void TIdAttachment::CopyContentFrom(const TCollectionItem& source)
{
    TIdMessagePart::CopyContentFrom(source);
    const auto& src = static_cast<const TIdAttachment&>(source);
    StorePartDisposition(src.PartDisposition());
    AttachName = src.AttachName;
}

void TIdAttachment::EncodeAttachmentFile(std::ostream& destination) const
{
    auto* parts = static_cast<TIdMessageParts*>(Collection());
    // A part outside any collection has no selected encoder, so it is encoded as MIME.
    const TIdMessageEncoderInfo& entry = parts ? parts->SelectedEncoder() : FindPartEncoder("MIME");
    std::unique_ptr<TIdMessageEncoder> encoder = entry.CreateEncoder();
    encoder->Filename = AttachName;
    EncodeFilePart(*encoder, SavedPath, destination);
}

TIdText::TIdText(TIdMessageParts* collection, const std::vector<std::string>* lines)
    : TIdMessagePart(collection, Descendant{})
{
    if (lines)
        TextLines = *lines;
}

void TIdText::CopyContentFrom(const TCollectionItem& source)
{
    TIdMessagePart::CopyContentFrom(source);
    TextLines = static_cast<const TIdText&>(source).TextLines;
}

// ---- TIdMessageParts ---------------------------------------------------------------

TIdMessageParts::TIdMessageParts(TIdMessage* owner) : TOwnedCollection<TIdMessage>(owner)
{
    // SelectedEncoder dereferences FEncoder, so a choice has to exist from the start.
    SelectPartEncoder("MIME");
}

// The tallies hold only as of the last call, so call this after changing parts and before reading
// them. One text and two attachments, one with a Content-ID, give 1 text, 2 attachments and 1
// related; a Content-ID on a text is not counted.
void TIdMessageParts::RecountParts()
{
    AttachmentTally = RelatedPartTally = TextPartTally = 0;
    for (int i = 0; i < Count(); ++i) {
        TIdMessagePart* part = PartAt(i);
        if (dynamic_cast<TIdText*>(part)) {
            ++TextPartTally;
        } else if (dynamic_cast<TIdAttachment*>(part)) {
            ++AttachmentTally;
            if (!part->ExtraHeaders.ValueOf("Content-ID").empty())
                ++RelatedPartTally;
        }
    }
}

void TIdMessageParts::SelectPartEncoder(const std::string& name)
{
    const TIdMessageEncoderInfo& entry = FindPartEncoder(name);
    // Only the address is kept, so the entry has to outlive this collection.
    FEncoder = &entry;
    FEncoderName = name;
}

// ---- TIdMessage ----------------------------------------------------------------------

TIdMessage::TIdMessage()
{
    // Virtual calls in a constructor stay in this class: an override of ClearMessage does not run
    // here.
    ClearMessage();
    FEncoding = meMIME;
}

void TIdMessage::SetEncoding(TIdMessageEncoding value)
{
    // The encoder goes first: if its lookup raises, FEncoding keeps its old value.
    // SetAttachmentEncoding alone does not touch FEncoding.
    SetAttachmentEncoding(value == meUU ? "UUE" : "MIME");
    FEncoding = value;
}

void TIdMessage::SetUseNowForDate(bool value)
{
    if (value)
        Date = 0;
}

void TIdMessage::ClearMessage()
{
    ClearHeaderFields();
    ClearBodyParts();
}

// The encoding, the selected part encoder, NoEncode, NoDecode and OnInitializeISO are not reset
// here and outlast a clear.
void TIdMessage::ClearHeaderFields()
{
    CCList.Clear();
    BccList.Clear();
    From.SetText(std::string());
    NewsGroups.clear();
    Organization.clear();
    References.clear();
    ReplyTo.Clear();
    Subject.clear();
    Recipients.Clear();
    ReceiptRecipient.SetText(std::string());
    ContentType.clear();
    CharSet.clear();
    ContentTransferEncoding.clear();
    ContentDisposition.clear();
    Sender.SetText(std::string());
    RawHeaders.Clear();
    ExtraHeaders.Clear();
    BoundaryStack.ClearBoundaries();
    MessageIdent.clear();
    Priority = mpNormal;
    Date = 0;
}

void TIdMessage::ClearBodyParts()
{
    PartList.Clear();
    Body.clear();
}

void TIdMessage::CharsetFromContentType() { CharSet = CharsetOf(ContentType); }

std::string TIdMessage::CharsetOf(const std::string& contentType) { return ParameterOf(contentType, "CHARSET="); }

TIdMessagePriority TIdMessage::PriorityFromText(const std::string& text)
{
    std::string lower = plat::LowerCase(text);
    if (TextPos("urgent", lower) > 0)
        return mpHigh;
    if (TextPos("non-priority", lower) > 0)
        return mpLow;
    std::string t = plat::Trim(text);
    // "1 (Highest)" is cut to "1" and becomes mpHighest, value 0. Text that is no number counts as
    // 3, so it ends as mpNormal, as do numbers outside 1 to 5.
    int n = plat::StrToIntDef(plat::Trim(SplitOff(t, " ", false)), 3);
    if (n >= 1 && n <= 5)
        return static_cast<TIdMessagePriority>(n - 1);
    return mpNormal;
}

void TIdMessage::FireInitializeIso(TTransfer& transfer, char& headerEncoding, std::string& charSet)
{
    if (OnInitializeISO)
        OnInitializeISO(transfer, headerEncoding, charSet);
}

void TIdMessage::ParseHeaderFields()
{
    // Some twenty fields are read: the lines are indexed by name once.
    const TIdHeaderIndex h(RawHeaders);
    // ContentType is stored before the character set is taken from it, and the boundary push at
    // the end of this method reads it again.
    Step([&] {
        ContentType = h.ValueOf("Content-Type");
        CharsetFromContentType();
    });
    Step([&] { ContentTransferEncoding = h.ValueOf("Content-Transfer-Encoding"); });
    Step([&] { ContentDisposition = h.ValueOf("Content-Disposition"); });
    Step([&] { Subject = DecodeEncodedWords(h.ValueOf("Subject")); });
    Step([&] { From.SetText(DecodeEncodedWords(h.ValueOf("From"))); });
    Step([&] { MessageIdent = h.ValueOf("Message-Id"); });
    Step([&] { SplitCommaList(h.ValueOf("Newsgroups"), NewsGroups); });
    Step([&] { Recipients.ParseAddressList(DecodeEncodedWords(h.ValueOf("To"))); });
    Step([&] { CCList.ParseAddressList(DecodeEncodedWords(h.ValueOf("Cc"))); });
    Step([&] { Organization = h.ValueOf("Organization"); });
    Step([&] {
        // Return-Receipt-To counts only when the first field leaves no address text.
        ReceiptRecipient.SetText(h.ValueOf("Disposition-Notification-To"));
        if (ReceiptRecipient.Text().empty())
            ReceiptRecipient.SetText(h.ValueOf("Return-Receipt-To"));
    });
    Step([&] { References = h.ValueOf("References"); });
    Step([&] { ReplyTo.ParseAddressList(h.ValueOf("Reply-To")); });
    // The time zone failing is the system's failure, not the message's.
    Date = MailDateToLocal(h.ValueOf("Date"));
    // Date above runs outside any Step, so if it throws, Sender, Priority and the boundary stay
    // unread.
    Step([&] { Sender.SetText(h.ValueOf("Sender")); });
    Step([&] {
        std::string priority = h.ValueOf("Priority");
        Priority = PriorityFromText(priority.empty() ? h.ValueOf("X-Priority") : priority);
    });
    BoundaryStack.PushBoundary(TIdMIMEBoundary::BoundaryFromContentType(ContentType));
}

std::unique_ptr<TIdHeaderList> TIdMessage::BuildHeaderLines()
{
    PartList.RecountParts();
    std::string contentType;
    if (FEncoding == meUU) {
        if (PartList.RelatedPartTally > 0 || PartList.TextPartTally > 0)
            throw EIdMessageException("Invalid Encoding. UU only allows Body and Attachments");
    } else {
        PartList.SelectedEncoder().PrepareMultipartHeaders(*this);
        // Read only after the encoder has had the message, so a content type it sets would be the
        // one sent. The charset goes into this local copy, so building again does not add it
        // twice.
        contentType = ContentType;
        if (!CharSet.empty()) {
            const std::string param = "charset=\"" + CharSet + "\"";
            contentType = ContentType.empty() ? param : ContentType + ";\r\n\t" + param;
        }
    }

    THeaderCharset hc = DefaultHeaderCharset();
    // The handler changes hc in place, so letter and transfer are copied only afterwards.
    FireInitializeIso(hc.TransferHeader, hc.HeaderEncoding, hc.CharSet);
    const char letter = hc.HeaderEncoding;
    const TTransfer transfer = hc.TransferHeader;
    const std::string& charSet = hc.CharSet;
    const TByteSet noExtras;

    // Every value keeps to its own field, whatever the reply window was
    // given: a line break in a subject, a name or an address must not add a
    // field (a "Bcc" the user never wrote) or a line without a name.
    auto block = std::make_unique<TIdHeaderList>();
    for (const std::string& line : RawHeaders)
        block->Add(KeepInField(line));
    auto store = [&](std::string_view name, std::string value) {
        block->StoreValue(name, KeepInField(std::move(value)));
    };
    store("From", EncodeMailbox(From, letter, transfer, charSet));
    // Line breaks must be dealt with before encoding: hidden in an encoded word, they would pass
    // the KeepInField in store unseen.
    store("Subject", EncodeWordsIfNeeded(KeepInField(Subject), noExtras, letter, charSet, transfer));
    store("To", EncodeMailboxList(Recipients, letter, transfer, charSet));
    store("Cc", EncodeMailboxList(CCList, letter, transfer, charSet));
    store("Newsgroups", CommaText(NewsGroups));
    // With meUU these fields are not stored, so any such lines from RawHeaders stay in the block.
    if (FEncoding == meMIME) {
        store("Content-Type", contentType);
        if (PartList.Count() > 0)
            store("MIME-Version", "1.0");
        store("Content-Transfer-Encoding", ContentTransferEncoding);
    }
    store("Sender", Sender.Text());
    store("Reply-To", EncodeMailboxList(ReplyTo, letter, transfer, charSet));
    store("Organization", EncodeWordsIfNeeded(KeepInField(Organization), noExtras, letter, charSet, transfer));
    store("Disposition-Notification-To", EncodeMailbox(ReceiptRecipient, letter, transfer, charSet));
    store("References", References);
    store("Date", FormatMailDate(UseNowForDate() ? plat::Now() : Date));
    // The enum starts at 0 and the field at 1, so mpNormal goes out as 3, the number
    // PriorityFromText maps back.
    store("X-Priority", plat::IntToStr(static_cast<int>(Priority) + 1));
    store("X-Library", kLibraryName);
    // Added rather than stored by name, so these lines replace no field set above.
    for (const std::string& line : ExtraHeaders)
        block->Add(KeepInField(line));
    return block;
}
