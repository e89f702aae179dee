/*
 * Sorts one mail message into spam, friend or neither by testing its headers, size and body
 * against rule lists. HeaderPass gathers the recipient and relay data that the later steps read,
 * so it runs first, after Reset. HeaderBlacklist clears any hit and may set the misdelivery flag
 * again, so it belongs after MisdeliveryAndTrust and before ContentTest. Verdict and VerdictLine
 * only combine the flags and the reason these steps leave behind.
 */
#include "engine/Classify.h"

#include <climits>
#include <string_view>

#include "engine/WinReg.h"
#include "platform/ByteText.h"
#include "platform/GbkConst.h"

namespace {

const std::string kDQ = "\"";

bool Holds(const std::string& text, const std::string& part)
{
    // An empty text is found at position 0 of any string, so without the first test an empty user
    // name would count as present in every To entry.
    return !part.empty() && text.find(part) != std::string::npos;
}

void RemoveFirst(std::string& text, const std::string& part)
{
    auto at = text.find(part);
    if (at != std::string::npos)
        text.erase(at, part.size());
}

// A signed decimal whole number after leading blanks; anything else is 0.
long long DecimalOrZero(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return 0;
    long long value = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
        // The limit is one above INT_MAX so that -2147483648 gets through before its sign is
        // applied; a positive 2147483648 becomes 0 in the range test below. Testing after each
        // digit also keeps value from overflowing.
        if (value > static_cast<long long>(INT_MAX) + 1)
            return 0;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX || value < INT_MIN)
        return 0;
    return value;
}

std::string_view TrimmedView(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && plat::IsBlankByte(s[b]))
        ++b;
    while (e > b && plat::IsBlankByte(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

} // namespace

const char* VerdictText(TVerdict v)
{
    switch (v) {
    case TVerdict::Spam:
        return "Yes";
    case TVerdict::Friendly:
        return "friend";
    case TVerdict::Suspicious:
        break;
    }
    return "shadiness";
}

bool LengthRuleHolds(const std::string& rule, long long size)
{
    // Read in place: every size rule is looked at for every message.
    std::string_view t = TrimmedView(rule);
    // For ">= 5000" this takes ">=" and leaves " 5000", whose leading blank DecimalOrZero skips. A
    // one-character operator, as in ">5", matches no case, so the rule does not hold.
    std::string_view op = TrimmedView(t.substr(0, 2));
    long long number = DecimalOrZero(t.size() > 2 ? t.substr(2) : std::string_view());
    if (op == "==")
        return size == number;
    if (op == ">=")
        return size >= number;
    if (op == "<=")
        return size <= number;
    return false;
}

TMessageClassifier::TMessageClassifier(const TRuleLists& rules, const TClassifyOptions& options)
    : rules_(rules), options_(options)
{
}

void TMessageClassifier::Reset()
{
    ToLines_.clear();
    ReceivedLines_.clear();
    recipientText_.clear();
    RelaySite_.clear();
    Misdelivered_ = false;
    Trusted_ = false;
    BlacklistHit_ = false;
    SpamReason_.clear();
}

void TMessageClassifier::HeaderPass(const std::vector<std::string>& rawHeaderLines)
{
    for (const auto& line : rawHeaderLines) {
        std::string d = DecodeHeaderWord(line);
        // This also catches "Reply-To:". A decoded "Reply-To: a@b" becomes "Reply- a@b", which
        // leaves recipientText_ alone, and then " a@b", which is trimmed into ToLines_.
        if (Holds(d, "To:")) {
            RemoveFirst(d, "To:");
            if (!Holds(d, "Reply-"))
                recipientText_ = d;
            RemoveFirst(d, "Reply-");
            ToLines_.push_back(plat::Trim(d));
        }
        if (Holds(d, "Received:")) {
            RemoveFirst(d, "Received: from");
            // The first Received line with a match decides; later ones are stored but not
            // searched.
            if (RelaySite_.empty())
                RelaySite_ = FindRule(rules_.AddrRules, d);
            ReceivedLines_.push_back(d);
        }
    }
}

void TMessageClassifier::MisdeliveryAndTrust(const std::string& userName, const std::string& senderText)
{
    // One To entry is enough to clear this: one that holds the user name or matches no deliver
    // rule. With no To entries it stays true.
    Misdelivered_ = true;
    for (const auto& entry : ToLines_) {
        if (Holds(entry, userName) || FindRule(rules_.DeliverRules, entry).empty()) {
            Misdelivered_ = false;
            break;
        }
    }
    if (!senderText.empty() && !FindRule(rules_.TrustRules, senderText).empty()) {
        Trusted_ = true;
        Misdelivered_ = false;
    }
}

void TMessageClassifier::HeaderBlacklist(const std::string& senderText, long long size, const std::string& subject)
{
    BlacklistHit_ = false;
    SpamReason_.clear();
    if ((senderText.empty() || recipientText_.empty()) && options_.checkNoMsg) {
        BlacklistHit_ = true;
        Misdelivered_ = true;
        SpamReason_ = plat::GbkConst<"无收、发件人地址,">();
    }
    // Not guarded by BlacklistHit_, unlike the tests after it, so a sender match replaces the
    // missing-address reason.
    std::string r = FindRule(rules_.AddrRules, senderText);
    if (!r.empty()) {
        BlacklistHit_ = true;
        SpamReason_ = plat::GbkConst<"发件人地址特征串">() + kDQ + r + kDQ;
    }
    if (!BlacklistHit_ && !RelaySite_.empty()) {
        BlacklistHit_ = true;
        SpamReason_ = plat::GbkConst<"转信网站 ">() + RelaySite_;
    }
    if (!BlacklistHit_) {
        for (const auto& rule : rules_.LengthRules) {
            if (LengthRuleHolds(rule, size)) {
                BlacklistHit_ = true;
                SpamReason_ = plat::GbkConst<"信件长度:">() + kDQ + plat::IntToStr(size) + kDQ;
                break;
            }
        }
    }
    if (!BlacklistHit_) {
        r = FindRule(rules_.TitleRules, subject);
        if (!r.empty()) {
            BlacklistHit_ = true;
            SpamReason_ = plat::GbkConst<"主题标识特征串">() + kDQ + r + kDQ;
        }
    }
}

void TMessageClassifier::ContentTest(const std::string& bodyText)
{
    if (!options_.contentCheck || BlacklistHit_ || rules_.MidRules.empty())
        return;
    std::string r = FindRule(rules_.MidRules, bodyText);
    if (!r.empty()) {
        BlacklistHit_ = true;
        SpamReason_ = plat::GbkConst<"信息标识特征串">() + kDQ + r + kDQ;
    }
}

TVerdict TMessageClassifier::Verdict() const
{
    // Spam is tested before trust, so a trusted sender with a blacklist hit is still spam.
    if (BlacklistHit_ || (Misdelivered_ && options_.checkDeliver))
        return TVerdict::Spam;
    if (Trusted_)
        return TVerdict::Friendly;
    return TVerdict::Suspicious;
}

std::string TMessageClassifier::VerdictLine() const
{
    if (Verdict() != TVerdict::Spam)
        return {};
    std::string prefix = options_.DeleteRubbish ? plat::GbkConst<"该信息已从服务器上删除！原因: ">() : std::string("!! ");
    // A message can be both blacklisted and misdelivered; the line then gives the blacklist
    // reason.
    if (BlacklistHit_)
        return prefix + SpamReason_ + plat::GbkConst<"存在于黑名单中。">();
    return prefix + plat::GbkConst<"这封信投递错误！">();
}
