/*
 * Reads fixed-width integers and raw bytes from a buffer it does not own, and writes the same byte
 * order back. The typed reads go through one private copy step, which checks the space left and
 * moves the position. Failure is sticky: after the first one each later read or skip fails too, so
 * a caller may test once after a run of reads.
 */
#pragma once
// Bounds-checked little-endian reads over a byte buffer. A read that would
// leave the buffer fails and leaves the position where it was.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace virko {

class ByteReader {
public:
    // A start beyond the end is cut to the size and marked failed, so m_pos never exceeds m_size
    // and remaining() cannot wrap.
    ByteReader(const std::uint8_t* data, std::size_t size, std::size_t pos = 0)
        : m_data(data), m_size(size), m_pos(pos <= size ? pos : size), m_ok(pos <= size) {}

    bool ok() const { return m_ok; }
    std::size_t pos() const { return m_pos; }
    std::size_t remaining() const { return m_size - m_pos; }

    bool u8(std::uint8_t& v) { return take(&v, 1); }
    bool bytes(std::uint8_t* out, std::size_t n) { return take(out, n); }
    bool skip(std::size_t n) {
        if (!m_ok || n > remaining()) return m_ok = false;
        m_pos += n;
        return true;
    }
    bool u16(std::uint16_t& v) {
        std::uint8_t b[2];
        if (!take(b, 2)) return false;
        v = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
        return true;
    }
    bool u32(std::uint32_t& v) {
        std::uint8_t b[4];
        if (!take(b, 4)) return false;
        // Widened before shifting: a top byte of 0x80 or more shifted by 24 would not fit a signed
        // int.
        v = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
            (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
        return true;
    }
    bool i32(std::int32_t& v) {
        std::uint32_t u;
        if (!u32(u)) return false;
        v = static_cast<std::int32_t>(u);
        return true;
    }

private:
    bool take(void* out, std::size_t n) {
        // Compared with what remains, not as m_pos + n, which could overflow for a huge n.
        if (!m_ok || n > remaining()) return m_ok = false;
        if (n) std::memcpy(out, m_data + m_pos, n);
        m_pos += n;
        return true;
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos;
    bool m_ok;
};

// Little-endian appends to a byte vector.
template <class Vec>
inline void PutU16(Vec& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
template <class Vec>
inline void PutU32(Vec& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}
template <class Vec>
inline void PutI32(Vec& out, std::int32_t v) { PutU32(out, static_cast<std::uint32_t>(v)); }

// Overwrites four bytes in place, low byte first: -2 becomes FE FF FF FF. The caller must have the
// room.
inline void StoreI32(std::uint8_t* at, std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>((u >> (8 * i)) & 0xFF);
}

}  // namespace virko
