/*
 * Keeps the numeric and text forms of a reply code in step and splits raw reply lines into code
 * and text.
 */
#include "protocol/IdRFCReply.h"

#include "platform/ByteText.h"

void TIdRFCReply::SetNumericCode(int code)
{
    numericCode_ = code;
    if (code > 0)
        textCode_ = std::to_string(code);
}

void TIdRFCReply::SetTextCode(const std::string& code)
{
    textCode_ = code;
    if (!code.empty())
        numericCode_ = plat::StrToIntDef(code, 0);
}

void TIdRFCReply::ClearReply()
{
    numericCode_ = 0;
    textCode_.clear();
    text_.clear();
}

void TIdRFCReply::CopyContentInto(TIdRFCReply& target) const
{
    // Without this test, the clearing below would empty the source itself.
    if (&target == this)
        return;
    target.ClearReply();
    target.numericCode_ = numericCode_;
    target.text_ = text_;
    target.textCode_ = textCode_;
}

void TIdRFCReply::ParseReplyLines(const std::vector<std::string>& lines)
{
    ClearReply();
    if (lines.empty())
        return;
    // The code sits in the first four characters: "250-SIZE" yields "250-", then "250", with
    // "SIZE" as text. "-ERR" stays whole because its fourth character is no hyphen.
    std::string code = plat::Trim(plat::Copy(lines.front(), 1, 4));
    if (code.size() == 4 && code[3] == '-')
        code.pop_back();
    SetTextCode(code);
    for (const std::string& line : lines)
        text_.push_back(plat::CopyFrom(line, 5));
}

std::string TIdRFCReply::TextWithLineEnds() const
{
    std::string out;
    for (const std::string& line : text_) {
        out += line;
        out += "\r\n";
    }
    return out;
}
