#pragma once
// The line stripper written step by step the slow, obvious way: every search
// runs again over the whole line after each change. Tests and the fuzz target
// compare the one-pass stripper against it on short lines.
#include <string>

#include "engine/http.h"

namespace htmlref {

inline std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

inline std::size_t Find(const std::string& line, const std::string& pat) { return Lower(line).find(pat); }

// The search runs over a lowered copy of the same length, so its indexes fit the line. pat must be
// lower case and not empty: an empty one would match without moving i.
inline void ReplaceEvery(std::string& line, const std::string& pat, const std::string& with)
{
    std::string out;
    std::string low = Lower(line);
    std::size_t i = 0;
    while (i < line.size()) {
        if (low.compare(i, pat.size(), pat) == 0) {
            out += with;
            i += pat.size();
        } else {
            out += line[i++];
        }
    }
    line = out;
}

inline void Blocks(std::string& line, bool& inBlock, const std::string& open, const std::string& close)
{
    std::size_t s;
    while ((s = Find(line, open)) != std::string::npos) {
        // Searched from the line start, so "x</style>y<style>z" gives s = 10 and e = 1, and the
        // loop stops with both tags left for Strip.
        std::size_t e = Find(line, close);
        if (e != std::string::npos && s < e) {
            line.erase(s, e + close.size() - s);
        } else if (e == std::string::npos) {
            line.erase(s);
            inBlock = true;
            break;
        } else {
            break;
        }
    }
}

inline void Strip(std::string& line, bool& inBlock)
{
    ReplaceEvery(line, "<p>", "\r\n");
    ReplaceEvery(line, "<br>", "\r\n");
    Blocks(line, inBlock, "<style", "</style>");
    Blocks(line, inBlock, "<script", "</script>");
    if (inBlock) {
        std::size_t e;
        if ((e = Find(line, "</style>")) != std::string::npos) {
            line.erase(0, e + 8);
            inBlock = false;
        } else if ((e = Find(line, "</script>")) != std::string::npos) {
            line.erase(0, e + 9);
            inBlock = false;
        } else {
            line.clear();
        }
    }
    if (!inBlock) {
        std::size_t s;
        while ((s = line.find('<')) != std::string::npos) {
            std::size_t e = line.find('>');
            if (e != std::string::npos && s < e)
                line.erase(s, e - s + 1);
            else if (e != std::string::npos)
                line.erase(0, e + 1);
            else
                line.erase(s);
        }
        std::size_t e = line.find('>');
        if (e != std::string::npos)
            line.erase(0, e + 1);
    }
    // The references are read in one pass by the converter's own decoder,
    // which the tests check by itself.
    DecodeHtmlEntities(line);
}

} // namespace htmlref
