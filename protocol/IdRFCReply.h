#pragma once
// One protocol reply: its code (a three-digit SMTP code, or 1 for "+OK" and
// 2 for "-ERR" once the POP3 client has mapped it) and its text lines.
#include <string>
#include <vector>

class TIdRFCReply {
public:
    TIdRFCReply() { ClearReply(); }

    int NumericCode() const { return numericCode_; }
    // A positive code also becomes the text code, in decimal.
    void SetNumericCode(int code);
    const std::string& TextCode() const { return textCode_; }
    // A non-empty text code also sets the numeric code (0 when no number).
    void SetTextCode(const std::string& code);
    const std::vector<std::string>& Text() const { return text_; }
    void SetText(const std::vector<std::string>& lines) { text_ = lines; }

    void ClearReply();
    void CopyContentInto(TIdRFCReply& target) const;
    // Fills the reply from the raw lines of one reply.
    void ParseReplyLines(const std::vector<std::string>& lines);
    // Every text line followed by CR LF.
    std::string TextWithLineEnds() const;

private:
    int numericCode_ = 0;
    std::string textCode_;
    std::vector<std::string> text_;
};
