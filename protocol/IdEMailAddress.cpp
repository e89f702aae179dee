/*
 * Splits header text into names and addresses and writes them back. ParseAddressList cuts a field
 * into mailbox texts and gives each to an item's SetText, which separates name from address. Both
 * readers work alike: they find the next separator, move the text before it to its place, cut it
 * off the front and choose the next search set from their state flags. Text quotes a mailbox for
 * reading back, while EncodeMailbox builds the form for sending, with encoded words where needed.
 */
#include "protocol/IdEMailAddress.h"

#include <typeinfo>
#include <vector>

#include "platform/ByteText.h"
#include "protocol/IdGlobal.h"

const std::string_view AtomChars =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&'*+-/=?_{}~`|";
const std::string_view NameChars =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&'*+-/=?_{}~`| ";
const std::string_view QuotedSpecials = "\\\"";

namespace {

// The mailbox reader's own search sets.
const std::string_view kMailboxStart = "(\"< @\t";
// Only the sets for comments and quotes hold a backslash, so elsewhere it is ordinary text.
const std::string_view kInComment = "()\\";
const std::string_view kInQuotes = "\"\\";
const std::string_view kDomainInBrackets = ".>(";
// After a bare address a "<" starts a bracketed address of its own.
const std::string_view kDomainBare = ".( <";
const std::string_view kInAddress = "\"(@>";
const std::string_view kListStart = ":;(\", \t";
const std::string_view kListInComment = "(\\)";

bool InSet(std::string_view set, char c) { return set.find(c) != std::string_view::npos; }

// Positions are 1-based, as FirstOfSet returns them. These helpers need p to be at least 1,
// because 0 means that nothing was found and p - 1 would wrap around.
std::string Before(const std::string& s, std::size_t p) { return s.substr(0, p - 1); }
std::string Through(const std::string& s, std::size_t p) { return s.substr(0, p); }
std::string After(const std::string& s, std::size_t p) { return p < s.size() ? s.substr(p) : std::string(); }
// Drops the text through position p in place: cheaper than copying the rest
// for every separator of a long field.
void DropThrough(std::string& s, std::size_t p) { s.erase(0, p < s.size() ? p : s.size()); }

// The character behind position p (1-based) as a unit: both bytes of a
// double-byte character.
std::string CharBehind(const std::string& s, std::size_t p)
{
    if (p >= s.size())
        return std::string();
    return s.substr(p, AnsiCharLength(s, p));
}

// Quotes text from position i (1-based, the first character outside allowed)
// on; the character at each such position is taken whole.
void QuoteInto(std::string& q, std::string& rest, std::size_t i, std::string_view allowed)
{
    // On return rest holds the tail that needs no more work, and the caller appends it with the
    // closing quote. With AtomChars, the text a"b c first stops at 2 and adds a\" to q, then stops
    // at the blank and adds "b ", leaving c in rest.
    while (i != 0 && !rest.empty()) {
        q += rest.substr(0, i - 1);
        if (InSet(QuotedSpecials, rest[i - 1]))
            q += '\\';
        std::size_t n = AnsiCharLength(rest, i - 1);
        q += rest.substr(i - 1, n);
        rest.erase(0, i - 1 + n);
        i = FirstNotInSet(allowed, rest);
    }
}

} // namespace

std::size_t FirstOfSet(std::string_view set, std::string_view text)
{
    // One character-aware walk finds the same position as searching each
    // character with TextPos: the text ends at its first NUL, and the second
    // byte of a double-byte character is never looked at.
    for (std::size_t i = 0; i < text.size(); i += AnsiCharLength(text, i)) {
        // Position 0 is free to mean "not found" because a hit is reported as i + 1.
        if (text[i] == '\0')
            return 0;
        if (InSet(set, text[i]))
            return i + 1;
    }
    return 0;
}

std::size_t FirstNotInSet(std::string_view set, std::string_view text)
{
    if (text.empty())
        return 0;
    if (set.empty())
        return 1;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!InSet(set, text[i]))
            return i + 1;
    return 0;
}

std::string StripSetChars(std::string_view set, std::string_view text)
{
    std::size_t b = 0;
    while (b < text.size() && InSet(set, text[b]))
        ++b;
    // From the right only whole single-byte characters go, so the character
    // starts are found walking from the left.
    std::vector<std::size_t> starts;
    for (std::size_t i = b; i < text.size(); i += AnsiCharLength(text, i))
        starts.push_back(i);
    std::size_t e = text.size();
    // A distance of 1 from the last character start to the end marks a single-byte character.
    // Stripping blanks from " a  " gives b = 1 and starts 1, 2, 3; e falls from 4 to 2, and "a" is
    // left.
    while (!starts.empty() && e - starts.back() == 1 && InSet(set, text[starts.back()])) {
        e = starts.back();
        starts.pop_back();
    }
    return std::string(text.substr(b, e - b));
}

// ---- TIdEMailAddressItem ---------------------------------------------------------

TIdEMailAddressItem::TIdEMailAddressItem(TIdEMailAddressList* collection) : TCollectionItem(collection) {}

std::string TIdEMailAddressItem::Text() const { return ComposeMailboxText(); }

void TIdEMailAddressItem::SetText(const std::string& text) { ParseMailboxText(text); }

void TIdEMailAddressItem::CopyContentFrom(const TCollectionItem& source)
{
    // The check runs before either field is assigned, so a refused copy leaves this item
    // unchanged, and it is what makes the cast below valid.
    if (typeid(source) != typeid(*this))
        throw plat::EConvertError("Cannot assign a " + source.ClassName() + " to a " + ClassName());
    const auto& src = static_cast<const TIdEMailAddressItem&>(source);
    FAddress = src.FAddress;
    FName = src.FName;
}

void TIdEMailAddressItem::ParseMailboxText(const std::string& text)
{
    FAddress.clear();
    FName.clear();
    std::string rest = plat::Trim(text);
    if (rest.empty())
        return;
    std::size_t p = FirstOfSet(kMailboxStart, rest);
    // Text without any separator is taken as an address even though it has no "@": "postmaster"
    // sets FAddress and leaves FName empty.
    if (p == 0) {
        FAddress = rest;
        return;
    }
    bool inQuotes = false, inAddress = false, bracketSeen = false, domainSeen = false;
    int commentDepth = 0;
    while (p > 0) {
        const char c = rest[p - 1];
        switch (c) {
        case ' ':
        case '\t':
            if (p == 1) {
                rest.erase(0, 1);
            } else {
                if (domainSeen)
                    FAddress += plat::Trim(Before(rest, p));
                else
                    FName += Through(rest, p);
                DropThrough(rest, p);
            }
            break;
        case '"':
            // This is the closing quote. The text before it was searched only for a quote or a
            // backslash, so a "<", "@" or "(" inside the quotes has stayed plain text.
            if (inQuotes) {
                (bracketSeen ? FAddress : FName) += plat::Trim(Before(rest, p));
                DropThrough(rest, p);
                inQuotes = false;
            } else {
                inQuotes = true;
                if (p > 1) {
                    if (inAddress)
                        FAddress += plat::Trim(Before(rest, p));
                    else
                        FName += Before(rest, p);
                }
                DropThrough(rest, p);
            }
            break;
        case '(': {
            // Text in front of a nested "(" is comment text and goes nowhere.
            const bool nested = commentDepth > 0;
            ++commentDepth;
            if (p == 1) {
                rest.erase(0, 1);
            } else {
                // Only text in front of the outermost "(" belongs to the mailbox, so it is saved
                // before the search moves into the comment.
                if (!nested) {
                    if (inAddress)
                        FAddress += plat::Trim(Before(rest, p));
                    else if (commentDepth == 1)
                        FName += Before(rest, p);
                }
                DropThrough(rest, p);
            }
            break;
        }
        case ')':
            // The comment text is discarded along with its ")". That character is searched for
            // only while commentDepth is above zero, so the count cannot go negative.
            --commentDepth;
            DropThrough(rest, p);
            break;
        case '.':
            if (bracketSeen) {
                FAddress += plat::Trim(Before(rest, p)) + ".";
                rest = plat::TrimLeft(After(rest, p));
            } else {
                FAddress += Through(rest, p);
                DropThrough(rest, p);
            }
            break;
        case '<':
            // For a@b <c@d> the first part was collected as an address; here it moves to FName,
            // and FAddress starts again empty to receive c@d.
            if (domainSeen && !bracketSeen) {
                // What looked like a bare address was the display name.
                FName += FAddress;
                FAddress.clear();
                domainSeen = false;
            }
            if (p > 1)
                FName += Before(rest, p);
            FName = plat::Trim(FName);
            bracketSeen = true;
            inAddress = true;
            DropThrough(rest, p);
            break;
        case '>':
            inAddress = false;
            domainSeen = false;
            FAddress += plat::Trim(Before(rest, p));
            DropThrough(rest, p);
            break;
        case '@':
            domainSeen = true;
            if (!inAddress) {
                // bracketSeen without inAddress means that the bracket has already been closed, as
                // at the second "@" of <a@b> c@d.
                if (bracketSeen)
                    throw EIdEmailParseError("@ Outside address");
                inAddress = true;
            }
            FAddress += Through(rest, p);
            DropThrough(rest, p);
            break;
        case '\\': {
            // The escaped character is removed together with its backslash, so it is never
            // examined as a separator. In quotes it is kept without the backslash, so "a\"b" reads
            // as a"b; in a comment both are dropped, and \) does not close it.
            std::string escaped = CharBehind(rest, p);
            if (inQuotes)
                (inAddress ? FAddress : FName) += Before(rest, p) + escaped;
            DropThrough(rest, p + escaped.size());
            break;
        }
        default:
            break;
        }

        std::string_view set;
        // The sets keep comments and quotes apart: a quote is not searched for inside a comment,
        // nor a "(" inside quotes, so neither can open within the other.
        if (commentDepth > 0)
            set = kInComment;
        else if (inQuotes)
            set = kInQuotes;
        else if (domainSeen && bracketSeen)
            set = kDomainInBrackets;
        else if (domainSeen)
            set = kDomainBare;
        else if (inAddress)
            set = kInAddress;
        else
            set = kMailboxStart;
        p = FirstOfSet(set, rest);
    }
    if (inAddress && !bracketSeen)
        FAddress += plat::Trim(rest);
}

std::string TIdEMailAddressItem::RenderAddress() const
{
    if (FAddress.empty())
        return FName.empty() ? std::string() : std::string("<>");
    // The last "@" divides the address, so earlier ones count as local part: a@b@c is rendered as
    // <"a@b"@c>. Without any "@" both parts stay empty, and the stored address does not appear in
    // the result.
    std::size_t at = FAddress.rfind('@');
    std::string local, domain;
    if (at != std::string::npos) {
        local = FAddress.substr(0, at);
        domain = FAddress.substr(at);
    }
    std::size_t i = FirstNotInSet(AtomChars, local);
    // AtomChars has no dot, but a local part such as first.last must not be quoted for it: the
    // search stops at 6, finds the dot and takes the plain form.
    if (i == 0 || local[i - 1] == '.') {
        if (FName.empty())
            return local + domain;
        return "<" + local + domain + ">";
    }
    std::string q = "\"";
    QuoteInto(q, local, i, AtomChars);
    return "<" + q + local + "\"" + domain + ">";
}

std::string TIdEMailAddressItem::ComposeMailboxText() const
{
    if (FName.empty())
        return RenderAddress();
    if (FName == plat::UpperCase(FAddress))
        return RenderAddress();
    // A dot is outside NameChars too, but here it does cause quoting: J. Smith with js@x becomes
    // "J. Smith" <js@x>.
    std::size_t i = FirstNotInSet(NameChars, FName);
    if (i == 0)
        return FName + " " + RenderAddress();
    std::string q = "\"";
    std::string rest = FName;
    QuoteInto(q, rest, i, NameChars);
    return q + rest + "\" " + RenderAddress();
}

// ---- TIdEMailAddressList -----------------------------------------------------------

TIdEMailAddressItem* TIdEMailAddressList::AddAddress() { return new TIdEMailAddressItem(this); }

TIdEMailAddressItem* TIdEMailAddressList::AddressAt(int index) const
{
    // The cast relies on the list holding nothing but TIdEMailAddressItem objects. An index
    // outside the list still gives nullptr.
    return static_cast<TIdEMailAddressItem*>(ItemAt(index));
}

void TIdEMailAddressList::ParseAddressList(const std::string& text)
{
    // The old items go before the text is looked at, so a blank field value leaves an empty list.
    Clear();
    if (plat::Trim(text).empty())
        return;
    std::size_t p = FirstOfSet(kListStart, text);
    if (p == 0) {
        AddAddress()->SetText(plat::TrimLeft(text));
        return;
    }
    // rest is consumed from the front while pending gathers the raw text of the current mailbox,
    // with its quotes, comments and backslashes, because SetText has to interpret them again.
    std::string rest = text;
    std::string pending;
    int commentDepth = 0;
    bool inQuotes = false;

    // An item that reads back as nothing (no address with an "@" and no name)
    // is dropped again.
    auto addChecked = [&](const std::string& mailbox) {
        // The item joins the list before it is parsed, and deleting it takes it out again. In
        // a@b,,c@d the empty text between the commas composes to nothing, so two items remain.
        TIdEMailAddressItem* item = AddAddress();
        item->SetText(mailbox);
        std::string back = plat::Trim(item->Text());
        if (back.empty() || back == "<>")
            delete item;
    };

    while (p > 0) {
        const char c = rest[p - 1];
        switch (c) {
        case ' ':
        case '\t':
            if (p == 1) {
                pending += c;
                rest.erase(0, 1);
            } else {
                pending += Through(rest, p);
                DropThrough(rest, p);
            }
            break;
        case '"':
            pending += Through(rest, p);
            DropThrough(rest, p);
            inQuotes = !inQuotes;
            break;
        case '(':
            ++commentDepth;
            pending += Through(rest, p);
            DropThrough(rest, p);
            break;
        case ')':
            --commentDepth;
            pending += Through(rest, p);
            DropThrough(rest, p);
            break;
        case ',':
            pending += Before(rest, p);
            DropThrough(rest, p);
            {
                std::string mailbox;
                mailbox.swap(pending);
                addChecked(mailbox);
            }
            break;
        case ':':
            // What came before the colon is a group name, including words already moved to
            // pending. Friends: a@b, c@d; yields only the two mailboxes.
            DropThrough(rest, p);
            pending.clear();
            break;
        case ';':
            pending += Before(rest, p);
            DropThrough(rest, p);
            // A group may be empty, as in Friends:; and then adds no item. A mailbox ended by ";"
            // is kept without the check that addChecked makes.
            if (!plat::Trim(pending).empty()) {
                std::string mailbox = plat::TrimLeft(pending);
                pending.clear();
                AddAddress()->SetText(mailbox);
            }
            break;
        case '\\': {
            // Copying the escaped character together with its backslash keeps \" from toggling
            // inQuotes here and leaves the decoding to the mailbox reader.
            std::string escaped = CharBehind(rest, p);
            pending += Through(rest, p) + escaped;
            DropThrough(rest, p + escaped.size());
            break;
        }
        default:
            break;
        }
        // Inside quotes or a comment, the comma, colon and semicolon are not searched for, so
        // "Smith, John" <js@x> stays one mailbox.
        std::string_view set = commentDepth > 0 ? kListInComment : (inQuotes ? kInQuotes : kListStart);
        p = FirstOfSet(set, rest);
    }
    // The last mailbox has no separator behind it and is completed here from both strings. Blanks
    // after a final comma add nothing.
    if (!plat::Trim(pending).empty() || !plat::Trim(rest).empty()) {
        pending += rest;
        addChecked(plat::TrimLeft(pending));
    }
}

// ---- writing ---------------------------------------------------------------------------

std::string EncodeMailbox(const TIdEMailAddressItem& item, char headerEncoding, TTransfer transfer,
                          const std::string& charSet)
{
    // A line break in a name or an address is a blank here, so that the name
    // is quoted or encoded for what it shows, not for the break.
    const std::string name = KeepInField(item.Name());
    const std::string address = KeepInField(item.Address());
    if (name.empty())
        return address;
    bool eightBit = false;
    for (char ch : name) {
        // The cast matters where char is signed, since bytes from 0x80 up would be negative. The
        // range equals that of EncodeAlwaysSet, so a name that takes the encoding path has at
        // least one word to encode.
        auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 || b >= 0x7F) {
            eightBit = true;
            break;
        }
    }
    std::string text;
    if (eightBit) {
        // This form has no surrounding quotes, so words holding mailbox specials must be encoded
        // as well.
        text = EncodeWordsIfNeeded(name, MailboxSpecials(), headerEncoding, charSet, transfer);
    } else {
        text = "\"";
        for (char ch : name) {
            // Inside the quotes a backslash or quote of the name needs its own backslash: A "B" is
            // written as "A \"B\"".
            if (ch == '\\' || ch == '"')
                text += '\\';
            text += ch;
        }
        text += '"';
    }
    return text + " <" + address + ">";
}

std::string EncodeMailboxList(const TIdEMailAddressList& list, char headerEncoding, TTransfer transfer,
                              const std::string& charSet)
{
    std::string out;
    for (int i = 0; i < list.Count(); ++i) {
        // The separator goes in front of every item but the first, so one mailbox stands alone and
        // an empty list gives an empty string.
        if (i > 0)
            out += ", ";
        out += EncodeMailbox(*list.AddressAt(i), headerEncoding, transfer, charSet);
    }
    return out;
}
