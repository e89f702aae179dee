/*
 * Keeps an attachment as a path or as bytes in memory, and writes the bytes to a temporary file
 * when the path is first asked for.
 */
#include "protocol/IdSavedPath.h"

#include <unistd.h>

#include <ostream>
#include <stdexcept>

#include "platform/Files.h"

TIdSavedPath& TIdSavedPath::operator=(std::string path)
{
    path_ = std::move(path);
    held_.reset();
    return *this;
}

void TIdSavedPath::Hold(std::string bytes)
{
    path_.clear();
    held_ = std::make_unique<std::string>(std::move(bytes));
}

const std::string& TIdSavedPath::Path() const
{
    if (held_) {
        std::string path;
        const int fd = plat::OpenNewTempFile(path, "Wdk");
        const bool written = plat::WriteAllTo(fd, held_->data(), held_->size());
        // The close comes first in the test, so the descriptor is closed after a failed write too.
        if (::close(fd) != 0 || !written) {
            ::unlink(path.c_str());
            throw std::runtime_error("Cannot write the temporary file " + path);
        }
        // Only a complete write gets here; after a failure the bytes stay held.
        path_ = std::move(path);
        held_.reset();
    }
    return path_;
}

std::ostream& operator<<(std::ostream& os, const TIdSavedPath& p)
{
    return os << (p.HeldBytes() ? std::string_view("(held in memory)") : std::string_view(p.WrittenPath()));
}
