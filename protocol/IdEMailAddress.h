#pragma once
// Mailboxes and address lists: a forgiving reader of the mailboxes of a mail
// header (quoted names, comments, angle-bracketed addresses, group names)
// and the writers of their header text. Byte text in the ANSI code page: a
// double-byte character counts as one unit, so its second byte is never
// taken for a backslash or an at sign.
#include <string>
#include <string_view>

#include "protocol/IdCoderHeader.h"
#include "protocol/IdCollection.h"
#include "protocol/IdException.h"

class TIdMessage;

// a-z A-Z 0-9 and ! # $ % & ' * + - / = ? _ { } ~ ` | (80 characters).
extern const std::string_view AtomChars;
// AtomChars and the blank.
extern const std::string_view NameChars;
// Backslash and double quote.
extern const std::string_view QuotedSpecials;

// Smallest position of any character of set in text (character-aware), 0
// when none occurs.
std::size_t FirstOfSet(std::string_view set, std::string_view text);
// Position of the first character of text not in set; 0 when there is none or
// the text is empty, 1 when the set is empty.
std::size_t FirstNotInSet(std::string_view set, std::string_view text);
// The text with the set's characters removed at both ends.
std::string StripSetChars(std::string_view set, std::string_view text);

class TIdEMailAddressList;

class TIdEMailAddressItem : public TCollectionItem {
public:
    explicit TIdEMailAddressItem(TIdEMailAddressList* collection = nullptr);
    std::string ClassName() const override { return "TIdEMailAddressItem"; }

    const std::string& Address() const { return FAddress; }
    void SetAddress(std::string value) { FAddress = std::move(value); }
    const std::string& Name() const { return FName; }
    void SetName(std::string value) { FName = std::move(value); }

    // Reading composes the mailbox; writing parses one and raises
    // EIdEmailParseError "@ Outside address" for an "@" after the closing
    // angle bracket (Name and Address then keep what was read before it).
    std::string Text() const;
    void SetText(const std::string& text);

    // The address part of Text.
    std::string RenderAddress() const;
    // Copies Address and Name from an item of exactly this class; any other
    // source raises the conversion error.
    void CopyContentFrom(const TCollectionItem& source);

private:
    void ParseMailboxText(const std::string& text);
    std::string ComposeMailboxText() const;

    std::string FAddress;
    std::string FName;
};

class TIdEMailAddressList : public TOwnedCollection<TIdMessage> {
public:
    explicit TIdEMailAddressList(TIdMessage* owner = nullptr) : TOwnedCollection<TIdMessage>(owner) {}

    // A new empty item at the end of the list.
    TIdEMailAddressItem* AddAddress();
    TIdEMailAddressItem* AddressAt(int index) const;
    // Replaces all items by the mailboxes of a field value. A mailbox that
    // fails to parse passes its EIdEmailParseError on; the items made before
    // it stay, the failing one included.
    void ParseAddressList(const std::string& text);
};

// The header text of one mailbox for sending: the address alone without a
// name; else the name as encoded words when it holds control or 8-bit bytes,
// otherwise in double quotes, then the address in angle brackets. CR, LF and
// NUL in the name or the address are blanks (KeepInField) first.
std::string EncodeMailbox(const TIdEMailAddressItem& item, char headerEncoding, TTransfer transfer,
                          const std::string& charSet);
// EncodeMailbox of every item, joined by ", ".
std::string EncodeMailboxList(const TIdEMailAddressList& list, char headerEncoding, TTransfer transfer,
                              const std::string& charSet);
