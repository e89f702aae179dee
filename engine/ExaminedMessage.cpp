#include "engine/ExaminedMessage.h"

#include "engine/WinReg.h"
#include "platform/ByteText.h"
#include "platform/DateText.h"

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

ExaminedMessage::ExaminedMessage(const TIdMessage& m, const MessageFacts& facts, const TRuleLists& rules,
                                 const TClassifyOptions& options, MessageReport& report, const RelayLocator& locate)
    : classifier(rules, options)
{
    TMessageClassifier& k = classifier;
    MailListRecord& r = record;
    // A header that cannot be decoded leaves what was made of it so far.
    try {
        r.SubjectText = DecodeHeaderWord(m.Subject);
        r.FromText = DecodeHeaderWord(m.From.Text());
        r.DateText = plat::DateTimeToStr(m.Date);
        report.Head(r.FromText, r.SubjectText, m, facts.size, r.DateText);
        rawLines.reserve(static_cast<std::size_t>(m.RawHeaders.Count()));
        for (int i = 0; i < m.RawHeaders.Count(); ++i)
            rawLines.push_back(m.RawHeaders[i]);
        k.HeaderPass(rawLines);
    } catch (...) {
    }
    const std::string& sender = r.FromText;
    r.SenderLocation = report.Route(k.ReceivedLines(), locate);
    r.RecipientText = report.Recipients(k.ToLines());

    if (!facts.unreadable) {
        k.MisdeliveryAndTrust(plat::Trim(facts.user), sender);
        if (k.Trusted())
            report.Trusted(sender);
        k.HeaderBlacklist(sender, facts.size, r.SubjectText);
    }
    if (options.contentCheck) {
        body = GatherBodyLines(m);
        report.Body(body);
        if (!facts.unreadable)
            k.ContentTest(JoinLines(body));
    }
    if (facts.unreadable)
        report.Unexamined();
    else
        verdict = k.Verdict();

    r.Verdict = VerdictText(verdict);
    r.Mailbox = facts.accountId;
    r.SeqNo = plat::IntToStr(facts.seqNo);
    r.MessageKey = m.MessageIdent.empty() ? sender + r.DateText : m.MessageIdent;
    // Without a Message-ID, a message that was not examined, or that has no
    // sender or no date, would share its key, and so its files, with every
    // other such message in any mailbox. Its place in its mailbox makes it
    // its own.
    const bool bareKey = sender.empty() || m.Date == 0;
    if (m.MessageIdent.empty() && (facts.unreadable || bareKey))
        r.MessageKey += " #" + plat::IntToStr(facts.number) + " " + facts.accountId;
    r.SizeText = plat::IntToStr(facts.size);
    r.CharSetText = m.CharSet;
    r.ContentTypeText = m.ContentType;
    r.PriorityDigit = PriorityDigit(m.Priority);
    r.OrganizationText = m.Organization;
    stem = MakeFileStem(r.MessageKey);
}
