// HTML bodies of any bytes: the one-pass stripper agrees with the
// step-by-step one line by line, and the file converter never fails.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "engine/http.h"
#include "fuzz/FuzzKit.h"
#include "tests/engine/HtmlStripReference.h"

namespace {

const std::string& BodyPath()
{
    static const std::string path = Folder() + "body";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    bool fast = false, slow = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string a = line, b = line;
        StripHtmlLine(a, fast);
        if (line.size() <= 4096) {   // the step-by-step stripper is quadratic
            htmlref::Strip(b, slow);
            Check(a == b && fast == slow);
        } else {
            slow = fast;
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }

    std::FILE* f = std::fopen(BodyPath().c_str(), "wb");
    Check(f != nullptr);
    if (size)
        Check(std::fwrite(data, 1, size, f) == size);
    std::fclose(f);
    HtmlFileToText(BodyPath(), false);
    return 0;
}
