#pragma once
// The in-memory form of one mail message: its header fields, its raw header
// lines, its mailboxes and address lists, its parts (text parts and
// attachments) and its stack of MIME boundaries. The reader fills it from
// received lines (RawHeaders, then ParseHeaderFields, then the parts); the
// writer takes the header block to send from BuildHeaderLines.
//
// A message, its lists and its parts are used by one thread at a time.
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "protocol/IdCoderHeader.h"
#include "protocol/IdCollection.h"
#include "protocol/IdEMailAddress.h"
#include "protocol/IdException.h"
#include "protocol/IdGlobal.h"
#include "protocol/IdHeaderList.h"
#include "protocol/IdLineList.h"
#include "protocol/IdSavedPath.h"

class TIdMessage;
class TIdMessageEncoderInfo;
class TIdMessageParts;

enum TIdMessagePriority { mpHighest, mpHigh, mpNormal, mpLow, mpLowest };
enum TIdMessageEncoding { meMIME, meUU };

// Called with the header charset values before a header block is built; the
// handler may change them.
using TIdInitializeIsoEvent =
    std::function<void(TTransfer& VTransferHeader, char& VHeaderEncoding, std::string& VCharSet)>;

// ---- boundaries -----------------------------------------------------------------

// A stack of boundary texts; the top is the first entry.
class TIdMIMEBoundary {
public:
    void ClearBoundaries() { FBoundaries.clear(); }
    // The empty text on an empty stack.
    const std::string& TopBoundary() const { return FBoundaries.empty() ? kNoBoundary : FBoundaries.front(); }
    // The current top again (in any case) or an empty text pushes nothing.
    void PushBoundary(const std::string& boundary);
    void PopBoundary();
    int Count() const { return static_cast<int>(FBoundaries.size()); }

    // The upper-cased boundary parameter of a content type; empty when none.
    static std::string BoundaryFromContentType(const std::string& contentType);

private:
    static inline const std::string kNoBoundary;
    std::vector<std::string> FBoundaries;
};

// ---- parts -----------------------------------------------------------------------

class TIdMessagePart : public TCollectionItem {
public:
    // The part class itself cannot be made: raises EIdCanNotCreateMessagePart.
    explicit TIdMessagePart(TIdMessageParts* collection);
    std::string ClassName() const override { return "TIdMessagePart"; }

    TIdHeaderList PartHeaders;    // the part's own header fields
    TIdHeaderList ExtraHeaders;   // further lines; a "Content-ID" here makes an attachment related

    std::string ContentType() const { return PartHeaders.ValueOf("Content-Type"); }
    void SetContentType(const std::string& value) { PartHeaders.StoreValue("Content-Type", value); }
    std::string ContentTransfer() const { return PartHeaders.ValueOf("Content-Transfer-Encoding"); }
    void SetContentTransfer(const std::string& value) { PartHeaders.StoreValue("Content-Transfer-Encoding", value); }
    std::string PartDisposition() const { return PartHeaders.ValueOf("Content-Disposition"); }
    void StorePartDisposition(const std::string& value) { PartHeaders.StoreValue("Content-Disposition", value); }

    // Copies from a part of exactly the same class; any other source raises
    // the conversion error.
    virtual void CopyContentFrom(const TCollectionItem& source);

protected:
    struct Descendant {};
    TIdMessagePart(TIdMessageParts* collection, Descendant);
    void CheckSameClass(const TCollectionItem& source) const;
};

// A part whose decoded content lies in a file.
class TIdAttachment : public TIdMessagePart {
public:
    // Belongs to the collection when one is given (make it with new).
    TIdAttachment(TIdMessageParts* collection, const std::string& storedPath);
    ~TIdAttachment() override;
    std::string ClassName() const override { return "TIdAttachment"; }

    TIdSavedPath SavedPath;       // the file holding the decoded content
    std::string AttachName;       // the file name the message gives
    bool OwnsSavedFile = false;   // delete the file at SavedPath when freed

    // Also copies the disposition and AttachName; never the path or the
    // ownership, so a copy owns no file.
    void CopyContentFrom(const TCollectionItem& source) override;
    // Encodes the file at SavedPath into the stream with an encoder of the
    // message's selected part encoder, named AttachName.
    void EncodeAttachmentFile(std::ostream& destination) const;
};

// A text part with its decoded lines.
class TIdText : public TIdMessagePart {
public:
    explicit TIdText(TIdMessageParts* collection, const std::vector<std::string>* lines = nullptr);
    TIdText(TIdMessageParts* collection, const std::vector<std::string>& lines) : TIdText(collection, &lines) {}
    std::string ClassName() const override { return "TIdText"; }

    TIdLineList TextLines;

    void CopyContentFrom(const TCollectionItem& source) override;
};

class TIdMessageParts : public TOwnedCollection<TIdMessage> {
public:
    // Selects the part encoder "MIME".
    explicit TIdMessageParts(TIdMessage* owner = nullptr);

    int AttachmentTally = 0;
    int RelatedPartTally = 0;
    int TextPartTally = 0;
    void RecountParts();

    TIdMessagePart* PartAt(int index) const { return static_cast<TIdMessagePart*>(ItemAt(index)); }

    // Looks the name up in the part-encoder registry and keeps the entry and
    // the name; an unknown name raises and leaves the selection as it was.
    void SelectPartEncoder(const std::string& name);
    const std::string& SelectedEncoderName() const { return FEncoderName; }
    const TIdMessageEncoderInfo& SelectedEncoder() const { return *FEncoder; }

private:
    const TIdMessageEncoderInfo* FEncoder = nullptr;
    std::string FEncoderName;
};

// ---- the message -------------------------------------------------------------------

class TIdMessage {
public:
    TIdMessage();
    virtual ~TIdMessage() = default;
    TIdMessage(const TIdMessage&) = delete;
    TIdMessage& operator=(const TIdMessage&) = delete;

    // Published properties.
    std::string AttachmentEncoding() const { return PartList.SelectedEncoderName(); }
    void SetAttachmentEncoding(const std::string& name) { PartList.SelectPartEncoder(name); }
    TIdLineList Body;                    // body lines no part decoder took
    TIdEMailAddressList BccList{this};   // further recipients; never in the header block
    std::string CharSet;                 // upper case
    TIdEMailAddressList CCList{this};
    std::string ContentType;
    std::string ContentTransferEncoding;
    std::string ContentDisposition;
    TDateTime Date = 0;                  // local time; 0 for none
    TIdMessageEncoding Encoding() const { return FEncoding; }
    // Also selects the part encoder "MIME" or "UUE".
    void SetEncoding(TIdMessageEncoding value);
    TIdHeaderList ExtraHeaders;          // appended to a built header block
    TIdEMailAddressItem From;
    std::vector<std::string> NewsGroups;
    bool NoEncode = false;
    bool NoDecode = false;
    std::string Organization;
    TIdMessagePriority Priority = mpNormal;
    TIdEMailAddressItem ReceiptRecipient;
    TIdEMailAddressList Recipients{this};
    std::string References;
    TIdEMailAddressList ReplyTo{this};
    std::string Subject;
    TIdEMailAddressItem Sender;
    // True exactly when Date is 0; a built header block then carries the
    // current time. Setting it true clears Date.
    bool UseNowForDate() const { return Date == 0; }
    void SetUseNowForDate(bool value);
    TIdInitializeIsoEvent OnInitializeISO;

    // Further fields.
    TIdHeaderList RawHeaders;            // header lines as received
    TIdMessageParts PartList{this};
    TIdMIMEBoundary BoundaryStack;
    std::string MessageIdent;            // "Message-Id" as received, brackets kept

    // ClearHeaderFields, then ClearBodyParts.
    virtual void ClearMessage();
    void ClearHeaderFields();
    // Frees every part (deleting the files they own) and empties Body.
    void ClearBodyParts();

    // Fills the properties from RawHeaders. Malformed field text never makes
    // it fail: a field that cannot be read keeps what was read of it and the
    // next field is read. Only a failure of the system (the time zone) goes
    // to the caller.
    void ParseHeaderFields();
    // The header block to send: the received lines (replaced fields in
    // place), the message's own fields, then ExtraHeaders.
    std::unique_ptr<TIdHeaderList> BuildHeaderLines();

    virtual void FireInitializeIso(TTransfer& transfer, char& headerEncoding, std::string& charSet);
    static TIdMessagePriority PriorityFromText(const std::string& text);
    void CharsetFromContentType();
    // The upper-cased charset parameter of a content type; empty when none.
    static std::string CharsetOf(const std::string& contentType);

private:
    TIdMessageEncoding FEncoding = meMIME;
};
