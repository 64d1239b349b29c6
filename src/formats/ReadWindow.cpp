#include "ReadWindow.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>
#include <vector>

namespace virko {

namespace {

// The buffers of closed windows, for the windows opened next on any thread.
// Memory already mapped costs far less than new memory: a reader per slice
// then faults in no fresh pages for every slice, and the threads that end
// give back no memory (and make the system unmap nothing) while others read.
class SpareBuffers {
public:
    // The smallest spare of at least n bytes; empty when there is none.
    ByteBuffer Take(std::size_t n, std::size_t& capacity) {
        std::lock_guard lock(m_mutex);
        auto fit = m_spares.end();
        for (auto it = m_spares.begin(); it != m_spares.end(); ++it)
            if (it->capacity >= n && (fit == m_spares.end() || it->capacity < fit->capacity)) fit = it;
        if (fit == m_spares.end()) return {};
        ByteBuffer buf = std::move(fit->buf);
        capacity = fit->capacity;
        m_spares.erase(fit);
        return buf;
    }
    void Give(ByteBuffer buf, std::size_t capacity) {
        std::lock_guard lock(m_mutex);
        // As many as were ever in use at once, up to a bound.
        if (m_spares.size() < kMost) m_spares.push_back({std::move(buf), capacity});
    }

private:
    static constexpr std::size_t kMost = 64;
    struct Spare {
        ByteBuffer buf;
        std::size_t capacity = 0;
    };
    std::mutex m_mutex;
    std::vector<Spare> m_spares;
};

// Never destroyed: a thread still reading while the program exits gives its
// buffers to a pool that is still there.
SpareBuffers& Spares() {
    static SpareBuffers* spares = new SpareBuffers;
    return *spares;
}

}  // namespace

CReadWindow::~CReadWindow() {
    if (m_buf) Spares().Give(std::move(m_buf), m_capacity);
}

CReadWindow& CReadWindow::operator=(CReadWindow&& other) noexcept {
    if (this != &other) {
        m_file = std::move(other.m_file);
        m_size = std::exchange(other.m_size, 0);
        if (m_buf) Spares().Give(std::move(m_buf), m_capacity);
        m_buf = std::move(other.m_buf);
        m_capacity = std::exchange(other.m_capacity, 0);
        m_start = std::exchange(other.m_start, 0);
        m_length = std::exchange(other.m_length, 0);
        m_span = std::exchange(other.m_span, kSmallest);
        m_error = std::exchange(other.m_error, 0);
        m_aloneFrom = std::exchange(other.m_aloneFrom, 0);
        m_aloneUntil = std::exchange(other.m_aloneUntil, 0);
    }
    return *this;
}

void CReadWindow::Attach(CFile file, std::int64_t size) {
    m_file = std::move(file);
    m_size = std::max<std::int64_t>(size, 0);
    m_start = 0;
    m_length = 0;
    m_span = kSmallest;
    m_aloneFrom = m_aloneUntil = 0;
}

bool CReadWindow::Fill(std::int64_t at, std::size_t n) {
    m_length = 0;
    if (n > m_capacity) {
        // A spare that is large enough, or new memory for the largest window
        // at once: memory the system has not given out before costs more than
        // the reads it takes.
        std::size_t capacity = 0;
        ByteBuffer buf = Spares().Take(n, capacity);
        if (!buf) {
            capacity = std::max(n, static_cast<std::size_t>(std::min<std::int64_t>(kLargest, m_size)));
            buf = AllocateBytes(capacity);
            if (!buf) {
                m_error = ENOMEM;
                return false;
            }
        }
        if (m_buf) Spares().Give(std::move(m_buf), m_capacity);
        m_buf = std::move(buf);
        m_capacity = capacity;
    }
    errno = 0;
    std::size_t done = 0;
    const bool whole = m_file.ReadAt(at, m_buf.get(), n, &done);
    if (!whole) m_error = errno ? errno : EIO;
    // What was read before a failure is good.
    m_start = at;
    m_length = whole ? n : done;
    return whole;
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
        std::size_t n = need;
        if (at < m_aloneFrom || at >= m_aloneUntil) {
            // Pieces that follow one another (or leave small gaps) get ever
            // larger windows; a jump starts again from the smallest.
            const bool onward = m_length > 0 && at >= m_start && at <= end + static_cast<std::int64_t>(m_span);
            m_span = onward ? std::min(2 * m_span, kLargest) : kSmallest;
            n = static_cast<std::size_t>(std::min<std::uint64_t>(std::max(need, m_span), rest));
        }
        if (!Fill(at, n)) {
            // The bytes the read did not get are read again only alone, by the
            // pieces that lie on them; the piece itself fails unless it was read whole.
            const std::int64_t from = at + static_cast<std::int64_t>(m_length);
            const std::int64_t until = at + static_cast<std::int64_t>(n);
            const bool joins = from <= m_aloneUntil && until >= m_aloneFrom && m_aloneUntil > m_aloneFrom;
            m_aloneFrom = joins ? std::min(m_aloneFrom, from) : from;
            m_aloneUntil = joins ? std::max(m_aloneUntil, until) : until;
            m_span = kSmallest;
            if (m_length < need) {
                m_length = 0;
                return nullptr;
            }
        }
    }
    avail = static_cast<std::size_t>(m_start + static_cast<std::int64_t>(m_length) - at);
    return m_buf.get() + (at - m_start);
}

}  // namespace virko
