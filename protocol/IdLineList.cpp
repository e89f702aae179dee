/*
 * Packs text lines into byte blocks, with a separate table of 32-bit end offsets, each relative to
 * the block its line lies in. Whole lines come in through push_back, pieces through OpenLine,
 * ExtendLine and CloseLine; both routes get room from Reserve, copy, raise the block's used count
 * and record the end with AddEnd. A line counts only once AddEnd has run, so reading, copying and
 * comparing pass over an open line.
 */
#include "protocol/IdLineList.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

TIdLineList::TIdLineList(std::initializer_list<std::string_view> lines)
{
    for (std::string_view l : lines)
        push_back(l);
}

TIdLineList::TIdLineList(const std::vector<std::string>& lines)
{
    for (const std::string& l : lines)
        push_back(l);
}

TIdLineList::TIdLineList(const TIdLineList& other)
{
    for (TIdLine l : other)
        push_back(l);
}

TIdLineList& TIdLineList::operator=(const TIdLineList& other)
{
    // The copy is finished before anything here changes, so running out of memory halfway leaves
    // this list as it was.
    if (this != &other) {
        TIdLineList copy(other);
        *this = std::move(copy);
    }
    return *this;
}

std::size_t TIdLineList::BlockOf(std::size_t index) const
{
    if (blocks_.size() <= 1)
        return 0;
    auto it = std::upper_bound(blocks_.begin(), blocks_.end(), index,
                               [](std::size_t i, const Block& b) { return i < b.firstLine; });
    return static_cast<std::size_t>(it - blocks_.begin()) - 1;
}

TIdLine TIdLineList::LineIn(std::size_t index, std::size_t block) const
{
    const Block& b = blocks_[block];
    // A block's first line starts at 0, because the end before it is an offset in the previous
    // block.
    const std::size_t start = index == b.firstLine ? 0 : EndAt(index - 1);
    return TIdLine(std::string_view(b.data.get() + start, EndAt(index) - start));
}

TIdLine TIdLineList::at(std::size_t index) const
{
    if (index >= count_)
        throw std::out_of_range("line index out of range");
    return (*this)[index];
}

std::uint32_t& TIdLineList::EndAt(std::size_t index)
{
    return ends_[index / kEndsPerPage][index % kEndsPerPage];
}

void TIdLineList::AddEnd(std::uint32_t end)
{
    const std::size_t page = count_ / kEndsPerPage;
    if (page == ends_.size())
        ends_.push_back(std::make_unique<std::uint32_t[]>(kEndsPerPage));
    ends_[page][count_ % kEndsPerPage] = end;
    ++count_;
}

// The caller must add n to used after writing. With 4000 of 4096 bytes used and an open line from
// 3900, asking for 200 moves 100 bytes into a new block of 8192, and the write starts at offset
// 100.
char* TIdLineList::Reserve(std::size_t n)
{
    if (!blocks_.empty()) {
        Block& last = blocks_.back();
        if (last.capacity - last.used >= n)
            return last.data.get() + last.used;
    }
    // The open line moves along: a line is never split between blocks.
    const std::size_t moving = open_ ? blocks_.back().used - openStart_ : 0;
    const std::size_t need = moving + n;
    if (need > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("line too long");
    std::size_t capacity = blocks_.empty() ? kFirstBlock : std::min(kMaxBlock, blocks_.back().capacity * 2);
    // Twice the need lets an open line grow without moving at each piece: 3,000,000 bytes get a
    // block of 6,000,000. The 32-bit cap keeps offsets within what ends_ can hold.
    if (capacity < need)
        capacity = std::max(need, std::min(need * 2, std::size_t(std::numeric_limits<std::uint32_t>::max())));
    Block fresh;
    fresh.data = std::make_unique_for_overwrite<char[]>(capacity);
    fresh.capacity = capacity;
    fresh.used = moving;
    fresh.firstLine = count_;
    if (moving > 0)
        std::memcpy(fresh.data.get(), blocks_.back().data.get() + openStart_, moving);
    // Keeping the old block here would leave two with the same firstLine.
    if (!blocks_.empty() && blocks_.back().firstLine == count_ && openStart_ == 0) {
        // The last block holds nothing but the open line: it is replaced.
        blocks_.back() = std::move(fresh);
    } else {
        if (open_)
            blocks_.back().used = openStart_;
        blocks_.push_back(std::move(fresh));
    }
    openStart_ = 0;
    return blocks_.back().data.get() + blocks_.back().used;
}

void TIdLineList::push_back(std::string_view line)
{
    if (open_)
        CloseLine();
    char* at = Reserve(line.size());
    // An empty view may hold a null pointer, which memcpy must not get even for zero bytes.
    if (!line.empty())
        std::memcpy(at, line.data(), line.size());
    Block& b = blocks_.back();
    b.used += line.size();
    textBytes_ += line.size();
    AddEnd(static_cast<std::uint32_t>(b.used));
}

void TIdLineList::OpenLine()
{
    if (open_)
        CloseLine();
    // Makes the first block if there is none. It must run while open_ is still false, or Reserve
    // would look into a last block that does not exist.
    Reserve(0);
    open_ = true;
    openStart_ = blocks_.back().used;
}

void TIdLineList::ExtendLine(const char* bytes, std::size_t n)
{
    // No bytes open no line; an empty line needs OpenLine and CloseLine.
    if (n == 0)
        return;
    if (!open_)
        OpenLine();
    char* at = Reserve(n);
    std::memcpy(at, bytes, n);
    blocks_.back().used += n;
    textBytes_ += n;
}

void TIdLineList::CloseLine()
{
    if (!open_)
        return;
    open_ = false;
    AddEnd(static_cast<std::uint32_t>(blocks_.back().used));
}

void TIdLineList::clear()
{
    // A small first block serves the next message; a large one goes.
    if (!blocks_.empty() && blocks_.front().capacity <= 16 * kFirstBlock) {
        blocks_.resize(1);
        blocks_.front().used = 0;
        blocks_.front().firstLine = 0;
    } else {
        blocks_.clear();
    }
    if (ends_.size() > 1)
        ends_.resize(1);
    count_ = 0;
    textBytes_ = 0;
    open_ = false;
    openStart_ = 0;
}

void TIdLineList::AppendText(std::string& out, std::string_view lineEnd) const
{
    out.reserve(out.size() + textBytes_ + count_ * lineEnd.size());
    for (TIdLine l : *this) {
        out.append(l);
        out.append(lineEnd);
    }
}

TIdLineList::operator std::vector<std::string>() const
{
    std::vector<std::string> lines;
    lines.reserve(count_);
    for (TIdLine l : *this)
        lines.emplace_back(l);
    return lines;
}

bool operator==(const TIdLineList& a, const TIdLineList& b)
{
    // Equal sizes keep std::equal from running past the end of b.
    if (a.size() != b.size())
        return false;
    return std::equal(a.begin(), a.end(), b.begin(),
                      [](TIdLine x, TIdLine y) { return std::string_view(x) == std::string_view(y); });
}

bool operator==(const TIdLineList& a, const std::vector<std::string>& b)
{
    if (a.size() != b.size())
        return false;
    std::size_t i = 0;
    for (TIdLine l : a)
        if (std::string_view(l) != b[i++])
            return false;
    return true;
}
