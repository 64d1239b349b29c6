#include "ReadWindow.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace virko {

namespace {

// The buffers of windows closed on this thread, for the windows opened next:
// a reader per slice then takes memory that is already mapped instead of
// faulting in fresh pages for every slice.
struct SpareBuffer {
    ByteBuffer buf;
    std::size_t capacity = 0;
};
constexpr std::size_t kSpares = 4;
thread_local SpareBuffer t_spares[kSpares];

}  // namespace

CReadWindow::~CReadWindow() {
    if (!m_buf) return;
    // Kept in the place of the smallest spare, when it is larger.
    SpareBuffer* smallest = &t_spares[0];
    for (SpareBuffer& s : t_spares)
        if (s.capacity < smallest->capacity) smallest = &s;
    if (smallest->capacity < m_capacity) {
        smallest->buf = std::move(m_buf);
        smallest->capacity = m_capacity;
    }
}

CReadWindow& CReadWindow::operator=(CReadWindow&& other) noexcept {
    if (this != &other) {
        m_file = std::move(other.m_file);
        m_size = std::exchange(other.m_size, 0);
        m_buf = std::move(other.m_buf);
        m_capacity = std::exchange(other.m_capacity, 0);
        m_start = std::exchange(other.m_start, 0);
        m_length = std::exchange(other.m_length, 0);
        m_span = std::exchange(other.m_span, kSmallest);
        m_error = std::exchange(other.m_error, 0);
    }
    return *this;
}

void CReadWindow::Attach(CFile file, std::int64_t size) {
    m_file = std::move(file);
    m_size = std::max<std::int64_t>(size, 0);
    m_start = 0;
    m_length = 0;
    m_span = kSmallest;
}

bool CReadWindow::Fill(std::int64_t at, std::size_t n) {
    m_length = 0;
    if (n > m_capacity) {
        // The smallest spare that is large enough, or new memory for the
        // largest window at once: memory the system has not given out before
        // costs more than the reads it takes.
        SpareBuffer* fit = nullptr;
        for (SpareBuffer& s : t_spares)
            if (s.capacity >= n && (!fit || s.capacity < fit->capacity)) fit = &s;
        if (fit) {
            std::swap(m_buf, fit->buf);
            std::swap(m_capacity, fit->capacity);
        } else {
            const std::size_t capacity =
                std::max(n, static_cast<std::size_t>(std::min<std::int64_t>(kLargest, m_size)));
            ByteBuffer grown = AllocateBytes(capacity);
            if (!grown) {
                m_error = ENOMEM;
                return false;
            }
            m_buf = std::move(grown);
            m_capacity = capacity;
        }
    }
    errno = 0;
    if (!m_file.ReadAt(at, m_buf.get(), n)) {
        m_error = errno ? errno : EIO;
        return false;
    }
    m_start = at;
    m_length = n;
    return true;
}

const std::uint8_t* CReadWindow::Fetch(std::int64_t at, std::size_t want, std::size_t& avail) {
    avail = 0;
    if (!m_file || at < 0 || at >= m_size) {
        m_error = !m_file ? EBADF : EINVAL;
        return nullptr;
    }
    const auto rest = static_cast<std::uint64_t>(m_size - at);
    const auto need = static_cast<std::size_t>(std::min<std::uint64_t>(want, rest));
    const std::int64_t end = m_start + static_cast<std::int64_t>(m_length);
    const bool inside = m_length > 0 && at >= m_start && at + static_cast<std::int64_t>(need) <= end;
    if (!inside) {
        // Pieces that follow one another (or leave small gaps) get ever
        // larger windows; a jump starts again from the smallest.
        const bool onward = m_length > 0 && at >= m_start && at <= end + static_cast<std::int64_t>(m_span);
        m_span = onward ? std::min(2 * m_span, kLargest) : kSmallest;
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(std::max(need, m_span), rest));
        if (!Fill(at, n) && (n == need || !Fill(at, need))) return nullptr;
    }
    avail = static_cast<std::size_t>(m_start + static_cast<std::int64_t>(m_length) - at);
    return m_buf.get() + (at - m_start);
}

}  // namespace virko
