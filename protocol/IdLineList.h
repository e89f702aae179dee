#pragma once
// A list of text lines kept in one growing buffer: the bytes of all lines
// one after the other in blocks of up to 1 MiB, and for each line where it
// ends. A message's body lines and a text part's decoded lines live here, so
// a body of a million lines is one buffer and an index, not a million heap
// strings, and the list grows without ever copying what it holds (no
// reallocation of one big block, which would need twice the memory for a
// moment).
//
// Lines are read as views (`TIdLine`, a string_view that also converts to
// std::string where a caller wants its own copy); a view stays valid until
// the list is changed other than by appending, or freed.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One line of a TIdLineList.
class TIdLine : public std::string_view {
public:
    constexpr TIdLine() = default;
    constexpr TIdLine(std::string_view v) : std::string_view(v) {}
    operator std::string() const { return std::string(data(), size()); }
};

class TIdLineList {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = TIdLine;
        using difference_type = std::ptrdiff_t;
        using pointer = const TIdLine*;
        using reference = TIdLine;

        const_iterator() = default;
        TIdLine operator*() const { return list_->LineIn(index_, block_); }
        const_iterator& operator++()
        {
            ++index_;
            while (block_ + 1 < list_->blocks_.size() && list_->blocks_[block_ + 1].firstLine <= index_)
                ++block_;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const const_iterator& o) const { return index_ == o.index_; }

    private:
        friend class TIdLineList;
        const_iterator(const TIdLineList* list, std::size_t index, std::size_t block)
            : list_(list), index_(index), block_(block)
        {
        }
        const TIdLineList* list_ = nullptr;
        std::size_t index_ = 0;
        std::size_t block_ = 0;   // the block holding line index_
    };
    using iterator = const_iterator;
    using value_type = TIdLine;
    using size_type = std::size_t;

    TIdLineList() = default;
    TIdLineList(std::initializer_list<std::string_view> lines);
    TIdLineList(const std::vector<std::string>& lines);
    TIdLineList(const TIdLineList& other);
    TIdLineList(TIdLineList&& other) noexcept = default;
    TIdLineList& operator=(const TIdLineList& other);
    TIdLineList& operator=(TIdLineList&& other) noexcept = default;
    ~TIdLineList() = default;

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    TIdLine operator[](std::size_t index) const { return LineIn(index, BlockOf(index)); }
    // Raises std::out_of_range outside the list.
    TIdLine at(std::size_t index) const;
    TIdLine front() const { return (*this)[0]; }
    TIdLine back() const { return (*this)[count_ - 1]; }
    const_iterator begin() const { return const_iterator(this, 0, 0); }
    const_iterator end() const { return const_iterator(this, count_, 0); }

    void push_back(std::string_view line);
    // Empties the list; the first block is kept for the next lines.
    void clear();

    // Appends every line followed by lineEnd to out, in one pass over the
    // buffer (the text a body file holds).
    void AppendText(std::string& out, std::string_view lineEnd = "\r\n") const;
    // The bytes of the lines themselves, line ends not counted.
    std::size_t TextBytes() const { return textBytes_; }

    operator std::vector<std::string>() const;

    friend bool operator==(const TIdLineList& a, const TIdLineList& b);
    friend bool operator==(const TIdLineList& a, const std::vector<std::string>& b);

    // Building a line piece by piece (the decoded text of a part arrives in
    // pieces that do not follow its lines): the open line is the last one
    // until it is closed; at most one line is open.
    void OpenLine();
    void ExtendLine(const char* bytes, std::size_t n);
    void CloseLine();
    bool LineOpen() const { return open_; }

private:
    struct Block {
        std::unique_ptr<char[]> data;
        std::size_t capacity = 0;
        std::size_t used = 0;
        std::size_t firstLine = 0;   // index of the first line that starts here
    };
    static constexpr std::size_t kFirstBlock = 4096;
    static constexpr std::size_t kMaxBlock = std::size_t(1) << 20;
    static constexpr std::size_t kEndsPerPage = 1024;

    std::size_t BlockOf(std::size_t index) const;
    TIdLine LineIn(std::size_t index, std::size_t block) const;
    std::uint32_t& EndAt(std::size_t index);
    std::uint32_t EndAt(std::size_t index) const
    {
        return ends_[index / kEndsPerPage][index % kEndsPerPage];
    }
    // Room for n more bytes in the last block; the open line's bytes move
    // along to a new block when the last one has no room.
    char* Reserve(std::size_t n);
    void AddEnd(std::uint32_t end);

    std::vector<Block> blocks_;
    std::vector<std::unique_ptr<std::uint32_t[]>> ends_;   // pages of line ends, each in its block
    std::size_t count_ = 0;
    std::size_t textBytes_ = 0;
    bool open_ = false;
    std::size_t openStart_ = 0;   // where the open line starts in the last block
};
