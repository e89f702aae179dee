#pragma once
// A fixed text in GBK, converted from its UTF-8 literal the first time it is
// asked for and kept: plat::GbkConst<"邮件">() for the texts a worker puts
// into every status line and report section.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/CodePage.h"

namespace plat {

template <std::size_t N>
struct Utf8Literal {
    char text[N];
    constexpr Utf8Literal(const char (&s)[N]) { std::copy_n(s, N, text); }
};

template <Utf8Literal L>
const std::string& GbkConst()
{
    static const std::string converted = Gbk(std::string_view(L.text, sizeof L.text - 1));
    return converted;
}

} // namespace plat
