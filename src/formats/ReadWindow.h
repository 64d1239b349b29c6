#pragma once
// One file read through a window of its bytes, for readers that go through
// it piece by piece, mostly in order: a piece that lies in the window costs
// no system call. The window grows while the pieces follow one another and
// falls back to its smallest size when they jump about, so that pieces read
// out of order cost about what reading each alone costs.

#include <cstddef>
#include <cstdint>
#include <utility>

#include "FileIo.h"

namespace virko {

class CReadWindow {
public:
    static constexpr std::size_t kSmallest = 16 * 1024;
    // Large enough that a system call is rare, small enough that the window
    // and what is decoded from it stay in a core's own cache.
    static constexpr std::size_t kLargest = 128 * 1024;

    CReadWindow() = default;
    ~CReadWindow();
    CReadWindow(CReadWindow&& other) noexcept { *this = std::move(other); }
    CReadWindow& operator=(CReadWindow&& other) noexcept;

    // Reads `file` as a file of `size` bytes, told once: nothing after `size`
    // is read, and a file that has become shorter fails the reads that reach
    // past its end. A file that is not open fails every read.
    void Attach(CFile file, std::int64_t size);

    // The bytes from `at`: at least min(want, size - at) of them, `avail` in
    // all, up to the end of the window. Null when `at` lies outside the file
    // or the system cannot read them. A read that fails is never tried again
    // behind the caller's back: the piece it was for fails unless the read
    // got all of it before it failed, and the bytes it did not get are read
    // again only by the pieces that lie on them, each alone as a reader
    // without a window reads it. So a bad place fails the pieces that lie on
    // it and not all those a window would hold, and a failure of the very
    // read a piece needs fails that piece. What is returned holds until the
    // next call.
    const std::uint8_t* Fetch(std::int64_t at, std::size_t want, std::size_t& avail);

    // Whether it reads an open file.
    explicit operator bool() const { return static_cast<bool>(m_file); }
    // Why the last Fetch that failed failed: the system's error, EIO when the
    // file ended before the bytes asked for, EBADF when no file is open,
    // EINVAL when `at` lay outside the file.
    int Error() const { return m_error; }

    // The size of the next window read (for tests).
    std::size_t Span() const { return m_span; }

private:
    bool Fill(std::int64_t at, std::size_t n);

    CFile m_file;
    std::int64_t m_size = 0;
    ByteBuffer m_buf;
    std::size_t m_capacity = 0;
    std::int64_t m_start = 0;  // the file offset of m_buf[0]
    std::size_t m_length = 0;  // bytes of the window that hold the file
    std::size_t m_span = kSmallest;
    int m_error = 0;
    // Where a read failed: pieces in [m_aloneFrom, m_aloneUntil) are read alone.
    std::int64_t m_aloneFrom = 0, m_aloneUntil = 0;
};

}  // namespace virko
