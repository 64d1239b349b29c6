// .npz: a zip of .npy arrays (format 1.0), written and read here with zlib.
// Members are stored, or deflated; a member, an offset or a count beyond what
// 32 bits hold gets the ZIP64 fields.

#include <zlib.h>

#include <cstring>
#include <set>

#include "InkTable.h"

namespace virko::ink_table {

namespace {

// Turns a table of columns into one zip archive in memory and back, one .npy member per column.
// When writing, each column is serialized as an .npy image, its CRC-32 taken, optionally deflated,
// and appended behind a local header while the matching directory entry gathers in a second buffer
// that goes on at the end. Reading runs the other way: the end record is searched from the back,
// the directory walked, and each member is located, unpacked, checked by CRC and parsed into a
// column. Sizes and offsets read from the input are compared with the buffer before they are used,
// so the order of the checks in the reader matters.
constexpr std::uint32_t kLocal = 0x04034b50, kCentral = 0x02014b50, kEnd = 0x06054b50;
constexpr std::uint32_t kEnd64 = 0x06064b50, kLocator64 = 0x07064b50;
// Doubles as the marker in a 32-bit field for "the real value is in the ZIP64 field", so a value
// equal to it counts as too large as well; hence the >= in the writer's tests.
constexpr std::uint64_t k32 = 0xFFFFFFFFu;
// The most one member may unpack to, and all of them together.
constexpr std::uint64_t kMaxMember = 1ull << 36;

// Zip and .npy both store numbers low byte first; writing byte by byte keeps that whatever the
// machine's own order. The wider ones build on this one, low half first.
void Put16(std::string& o, std::uint32_t v) { o.push_back(char(v & 0xFF)), o.push_back(char((v >> 8) & 0xFF)); }
void Put32(std::string& o, std::uint32_t v) { Put16(o, v & 0xFFFF), Put16(o, v >> 16); }
void Put64(std::string& o, std::uint64_t v) { Put32(o, std::uint32_t(v & k32)), Put32(o, std::uint32_t(v >> 32)); }

// The readers check no bounds: the caller must have made sure that 2, 4 or 8 bytes are there.
// Working on single bytes also spares them any alignment rule.
std::uint32_t Get16(const std::uint8_t* p) { return p[0] | p[1] << 8; }
std::uint32_t Get32(const std::uint8_t* p) { return Get16(p) | Get16(p + 2) << 16; }
std::uint64_t Get64(const std::uint8_t* p) { return Get32(p) | std::uint64_t(Get32(p + 4)) << 32; }

// UTF-8 to code points; false on bytes that are not UTF-8.
bool CodePoints(const std::string& s, std::u32string& out) {
    out.clear();
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // n is the number of continuation bytes, told by the lead byte's top bits: 110 gives 1,
        // 1110 gives 2, 11110 gives 3. A stray continuation byte or any other lead gives -1.
        int n = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        // For n of 1 or more this refuses a sequence cut off by the end of the text: a two-byte
        // lead as the last byte has i + 1 == size. For plain ASCII the added 1 keeps the test from
        // firing on the last byte.
        if (n < 0 || i + n >= s.size() + (n == 0)) return false;
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three
        // continuation bytes, each of which then adds six bits.
        char32_t c = n == 0 ? b : b & (0x3F >> n);
        for (int k = 1; k <= n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            c = c << 6 | (d & 0x3F);
        }
        out.push_back(c);
        i += n + 1;
    }
    return true;
}

// The inverse of CodePoints for one code. It checks nothing, so the caller must rule out
// surrogates and codes above 0x10FFFF first, as ReadNpy does. U+00E9 becomes C3 A9: 0xE9 >> 6 is
// 3, and its low six bits are 0x29.
void AppendUtf8(std::string& o, char32_t c) {
    if (c < 0x80) {
        o.push_back(char(c));
    } else if (c < 0x800) {
        o.push_back(char(0xC0 | c >> 6)), o.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        o.push_back(char(0xE0 | c >> 12)), o.push_back(char(0x80 | ((c >> 6) & 0x3F))), o.push_back(char(0x80 | (c & 0x3F)));
    } else {
        o.push_back(char(0xF0 | c >> 18)), o.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        o.push_back(char(0x80 | ((c >> 6) & 0x3F))), o.push_back(char(0x80 | (c & 0x3F)));
    }
}

// Builds the whole .npy image: magic, version, header length, padded header, then the data. Texts
// become fixed-width UTF-32 cells as wide as the longest text, while numbers go out as the bytes
// the column holds.
std::string Npy(const Column& c) {
    std::string descr, data;
    if (c.kind == 'T') {
        // Starts at 1 so that a column with no texts, or only empty ones, is still written as
        // '<U1' rather than with a width of zero.
        std::size_t width = 1;
        std::vector<std::u32string> cps(c.strings.size());
        for (std::size_t k = 0; k < c.strings.size(); ++k) {
            // A text that is not UTF-8 does not fail the export; the whole value is replaced by a
            // single U+FFFD.
            if (!CodePoints(c.strings[k], cps[k])) cps[k] = U"\uFFFD";
            width = std::max(width, cps[k].size());
        }
        descr = "<U" + std::to_string(width);
        // The zero fill is the padding: shorter texts leave zero codes behind them, and ReadNpy
        // stops at the first one. Codes are copied in the machine's own order, so the '<' in the
        // dtype relies on a little-endian host.
        data.assign(4 * width * cps.size(), '\0');
        for (std::size_t k = 0; k < cps.size(); ++k) std::memcpy(&data[4 * width * k], cps[k].data(), 4 * cps[k].size());
    } else {
        // Byte order means nothing for one-byte items, which NumPy marks with '|'. A column of
        // kind 'i' and item 4 gives '<i4'.
        descr = c.item == 1 ? "|" : "<";
        descr.push_back(c.kind);
        descr += std::to_string(c.item);
    }
    std::string shape = "(";
    // Each dimension is followed by ", ", and the tail is then trimmed to a Python tuple: no
    // dimensions give "()", one gives "(3,)" with the comma a one-element tuple needs, two give
    // "(3, 2)".
    for (std::int64_t d : c.shape) shape += std::to_string(d) + ", ";
    if (c.shape.size() > 1) shape.resize(shape.size() - 2);
    if (c.shape.size() == 1) shape.resize(shape.size() - 1);
    shape += ")";
    std::string header = "{'descr': '" + descr + "', 'fortran_order': False, 'shape': " + shape + ", }";
    while ((10 + header.size() + 1) % 64) header.push_back(' ');
    // The newline is the 1 counted in the padding loop, so the data starts at a multiple of 64. A
    // 60-character header gets 57 spaces and the newline, 118 in all, and 10 + 118 = 128.
    header.push_back('\n');
    std::string out = "\x93NUMPY";
    // The version bytes 1 and 0 are pushed singly because a zero inside the string literal would
    // end it there.
    out.push_back('\x01'), out.push_back('\x00');
    Put16(out, static_cast<std::uint32_t>(header.size()));
    out += header;
    out += c.kind == 'T' ? data : c.bytes;
    return out;
}

}  // namespace

// Replaces whatever out held. Only when nothing is returned does it hold a finished archive; after
// an error it may hold the members written so far, without a directory.
std::optional<Error> EncodeNpz(const Table& t, bool pack, std::string& out) {
    out.clear();
    std::string central;
    std::set<std::string> names;
    std::uint64_t members = 0;
    for (const Column& c : t) {
        const std::string name = c.name + ".npy";
        const std::string npy = Npy(c);
        // Zip wants the CRC of the unpacked bytes, so it is taken before deflating and is the same
        // for either method.
        const std::uint32_t crc = static_cast<std::uint32_t>(
            crc32_z(0, reinterpret_cast<const Bytef*>(npy.data()), npy.size()));
        std::string packed;
        std::uint16_t method = 0;
        if (pack) {
            z_stream z{};
            // Negative window bits ask for a raw deflate stream, without zlib's own header and
            // checksum, which is what a zip member holds.
            if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
                return Error(ErrorCode::NoMemory, "cannot start zlib's deflate");
            // Sized once for the worst case, so the loop below never has to grow the buffer; it is
            // cut to the true length after the stream ends.
            packed.resize(deflateBound(&z, npy.size()));
            // In pieces: zlib's counts are 32 bits.
            std::size_t in = 0, outAt = 0;
            int rc = Z_OK;
            do {
                z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(npy.data()) + in);
                z.avail_in = static_cast<uInt>(std::min<std::size_t>(npy.size() - in, 1u << 30));
                z.next_out = reinterpret_cast<Bytef*>(packed.data() + outAt);
                z.avail_out = static_cast<uInt>(std::min<std::size_t>(packed.size() - outAt, 1u << 30));
                const uInt inBefore = z.avail_in, outBefore = z.avail_out;
                // Z_FINISH is passed only once the piece on offer reaches the end of the input.
                // The loop goes on while deflate reports Z_OK, and any ending other than
                // Z_STREAM_END is a failure.
                rc = deflate(&z, in + inBefore == npy.size() ? Z_FINISH : Z_NO_FLUSH);
                in += inBefore - z.avail_in;
                outAt += outBefore - z.avail_out;
            } while (rc == Z_OK);
            deflateEnd(&z);
            if (rc != Z_STREAM_END) return Error(ErrorCode::SystemFailed, "zlib's deflate failed on " + name);
            packed.resize(outAt);
            method = 8;
        }
        const std::string& data = pack ? packed : npy;
        const std::uint64_t offset = out.size(), usize = npy.size(), csize = data.size();
        const bool big = usize >= k32 || csize >= k32;
        // Kept apart from big because the local header has no offset field: a small member far
        // into the archive needs ZIP64 in its directory entry alone.
        const bool far = offset >= k32;
        // The local header: ZIP64 sizes when they do not fit.
        Put32(out, kLocal);
        // The version needed to unpack: 4.5 for ZIP64 fields, otherwise 2.0, which covers deflate.
        Put16(out, big ? 45 : 20);
        // In order: flags, method, time, date. 0x21 is 1 January 1980, the first date the format
        // can hold; a constant here means the clock does not alter the output.
        Put16(out, 0), Put16(out, method), Put16(out, 0), Put16(out, 0x21);
        Put32(out, crc);
        Put32(out, big ? std::uint32_t(k32) : std::uint32_t(csize));
        Put32(out, big ? std::uint32_t(k32) : std::uint32_t(usize));
        Put16(out, static_cast<std::uint32_t>(name.size()));
        // The 20 bytes are the ZIP64 field written after the name: id and length of 2 bytes each,
        // then two 8-byte sizes. The two lines must stay in step, or readers would look for the
        // data in the wrong place.
        Put16(out, big ? 20 : 0);
        out += name;
        if (big) Put16(out, 1), Put16(out, 16), Put64(out, usize), Put64(out, csize);
        out += data;
        std::string extra;
        if (big || far) {
            std::string fields;
            // The order is fixed by the format: unpacked size, packed size, offset, each present
            // only if its 32-bit field holds the marker. DecodeNpz picks them up in this same
            // order.
            if (big) Put64(fields, usize), Put64(fields, csize);
            if (far) Put64(fields, offset);
            Put16(extra, 1), Put16(extra, static_cast<std::uint32_t>(fields.size()));
            extra += fields;
        }
        Put32(central, kCentral);
        Put16(central, big || far ? 45 : 20), Put16(central, big || far ? 45 : 20);
        Put16(central, 0), Put16(central, method), Put16(central, 0), Put16(central, 0x21);
        Put32(central, crc);
        Put32(central, big ? std::uint32_t(k32) : std::uint32_t(csize));
        Put32(central, big ? std::uint32_t(k32) : std::uint32_t(usize));
        Put16(central, static_cast<std::uint32_t>(name.size())), Put16(central, static_cast<std::uint32_t>(extra.size()));
        Put16(central, 0), Put16(central, 0), Put16(central, 0), Put32(central, 0);
        Put32(central, far ? std::uint32_t(k32) : std::uint32_t(offset));
        central += name;
        central += extra;
        ++members;
    }
    const std::uint64_t cdAt = out.size(), cdSize = central.size();
    out += central;
    // One value that does not fit is enough to add both ZIP64 records. They must stand directly
    // before the ordinary end record, since the locator is looked for 20 bytes ahead of it.
    if (cdAt >= k32 || cdSize >= k32 || members >= 0xFFFF) {
        const std::uint64_t end64At = out.size();
        // 44 is the record's length without its signature and this length field: two versions (4),
        // two disk numbers (8) and four 8-byte values (32). The whole record is thus 56 bytes.
        Put32(out, kEnd64), Put64(out, 44), Put16(out, 45), Put16(out, 45), Put32(out, 0), Put32(out, 0);
        Put64(out, members), Put64(out, members), Put64(out, cdSize), Put64(out, cdAt);
        Put32(out, kLocator64), Put32(out, 0), Put64(out, end64At), Put32(out, 1);
    }
    Put32(out, kEnd), Put16(out, 0), Put16(out, 0);
    // Written twice: members on this disk, then members in all, equal for an archive in one piece.
    Put16(out, members >= 0xFFFF ? 0xFFFF : std::uint32_t(members));
    Put16(out, members >= 0xFFFF ? 0xFFFF : std::uint32_t(members));
    Put32(out, cdSize >= k32 ? std::uint32_t(k32) : std::uint32_t(cdSize));
    Put32(out, cdAt >= k32 ? std::uint32_t(k32) : std::uint32_t(cdAt));
    Put16(out, 0);
    return std::nullopt;
}

namespace {

// The header dictionary of an .npy member: 'descr', 'fortran_order', 'shape'.
struct NpyHeader {
    std::string descr;
    bool fortran = false;
    std::vector<std::int64_t> shape;
};

// Reads the small part of Python's literal syntax these headers use, and returns the reason for a
// refusal or nothing on success. The position i never passes the end of h, which keeps the substr
// calls from throwing. Strings are taken up to the next matching quote, without escapes.
std::optional<std::string> ParseHeader(std::string_view h, NpyHeader& out) {
    std::size_t i = 0;
    const auto ws = [&] { while (i < h.size() && (h[i] == ' ' || h[i] == '\n' || h[i] == '\t')) ++i; };
    const auto str = [&](std::string& s) -> bool {
        ws();
        if (i >= h.size() || (h[i] != '\'' && h[i] != '"')) return false;
        const char q = h[i++];
        const std::size_t end = h.find(q, i);
        if (end == std::string_view::npos) return false;
        s.assign(h.substr(i, end - i));
        i = end + 1;
        return true;
    };
    ws();
    if (i >= h.size() || h[i++] != '{') return "its header is no dictionary";
    // A repeated key is refused; a second 'shape' would otherwise append its dimensions to the
    // first one's.
    std::set<std::string> seen;
    for (;;) {
        ws();
        // Also how a trailing comma before the brace is accepted. If the text runs out instead,
        // the key read below fails, so the loop ends in either case.
        if (i < h.size() && h[i] == '}') break;
        std::string key;
        if (!str(key)) return "its header has a key that is no string";
        ws();
        if (i >= h.size() || h[i++] != ':') return "its header lacks a ':'";
        ws();
        if (!seen.insert(key).second) return "its header names '" + key + "' twice";
        if (key == "descr") {
            if (!str(out.descr)) return "its 'descr' is no string";
        } else if (key == "fortran_order") {
            if (h.substr(i, 4) == "True") out.fortran = true, i += 4;
            else if (h.substr(i, 5) == "False") out.fortran = false, i += 5;
            else return "its 'fortran_order' is neither True nor False";
        } else if (key == "shape") {
            if (i >= h.size() || h[i++] != '(') return "its 'shape' is no tuple";
            for (;;) {
                ws();
                if (i < h.size() && h[i] == ')') {
                    ++i;
                    break;
                }
                std::int64_t v = 0;
                std::size_t digits = 0;
                while (i < h.size() && h[i] >= '0' && h[i] <= '9') {
                    // Tested before each step so that v * 10 + 9 still fits in 64 bits.
                    if (v > (INT64_MAX - 9) / 10) return "its 'shape' holds a dimension beyond any size";
                    v = v * 10 + (h[i++] - '0');
                    ++digits;
                }
                // Refuses a minus sign, a name or a doubled comma, so each dimension kept is zero
                // or more; ReadNpy relies on that when it casts them to unsigned.
                if (!digits) return "its 'shape' holds something that is no dimension";
                if (out.shape.size() >= 8) return "its 'shape' has too many dimensions";
                out.shape.push_back(v);
                ws();
                if (i < h.size() && h[i] == ',') ++i;
            }
        } else {
            return "its header has the unknown key '" + key + "'";
        }
        ws();
        if (i < h.size() && h[i] == ',') ++i;
    }
    if (!seen.count("descr") || !seen.count("shape") || !seen.count("fortran_order"))
        return "its header lacks 'descr', 'shape' or 'fortran_order'";
    return std::nullopt;
}

// Parses one unpacked member into c, which must be fresh: texts are appended to its strings. The
// data is copied, so p need not outlive the call.
std::optional<Error> ReadNpy(const std::string& name, const std::uint8_t* p, std::uint64_t n, Column& c) {
    const auto bad = [&](const std::string& why) { return Refused(name + ": " + why); };
    if (n < 10 || std::memcmp(p, "\x93NUMPY", 6) != 0) return bad("not an .npy array");
    const int major = p[6];
    if (major < 1 || major > 3) return bad("an .npy of version " + Num(major) + ", not 1 to 3");
    // Version 1 has a 2-byte header length, versions 2 and 3 a 4-byte one, both at offset 8.
    const std::uint64_t headerAt = major == 1 ? 10 : 12;
    if (n < headerAt) return bad("cut short in its header");
    const std::uint64_t hlen = major == 1 ? Get16(p + 8) : Get32(p + 8);
    if (hlen > 1u << 20 || headerAt + hlen > n) return bad("its header runs past the array's bytes");
    NpyHeader h;
    if (auto why = ParseHeader(std::string_view(reinterpret_cast<const char*>(p + headerAt), hlen), h)) return bad(*why);
    const std::string& d = h.descr;
    if (d.size() < 3 || (d[0] != '<' && d[0] != '|' && d[0] != '=')) return bad("dtype '" + d + "' is not little-endian");
    char kind = d[1];
    std::uint64_t width = 0;
    for (std::size_t k = 2; k < d.size(); ++k) {
        // The cap is tested before the next digit is added, so width stays below about ten million
        // and 4 * width cannot overflow.
        if (d[k] < '0' || d[k] > '9' || width > 1u << 20) return bad("dtype '" + d + "' is not one this reader takes");
        width = width * 10 + (d[k] - '0');
    }
    std::uint64_t item = width;
    // The number in a 'U' dtype counts characters of four bytes each: '<U5' takes 20 bytes per
    // value.
    if (kind == 'U') item = 4 * width;
    else if (kind == 'b') kind = 'u';  // booleans are bytes of 0 and 1
    else if (!(kind == 'u' || kind == 'i' || kind == 'f') || !(width == 1 || width == 2 || width == 4 || width == 8))
        return bad("dtype '" + d + "' is no integer, float or text");
    // With one dimension or none, both orders lay the values out alike, so the flag matters only
    // from two up.
    if (h.fortran && h.shape.size() > 1) return bad("in Fortran order");
    // The shape times the item size must be the bytes there: no more, no less.
    std::uint64_t count = 1;
    for (std::int64_t dim : h.shape) {
        // Dividing first avoids an overflow in the product: with count at 2^20, a dimension of
        // 2^17 leaves 2^19 allowed and is refused. A zero dimension skips the division and makes
        // the count zero.
        if (dim != 0 && count > kMaxMember / static_cast<std::uint64_t>(dim)) return bad("shape beyond any array");
        count *= static_cast<std::uint64_t>(dim);
    }
    // item is zero for '<U0', hence the guard before dividing by it.
    if (item && count > kMaxMember / item) return bad("shape beyond any array");
    if (count * item != n - headerAt - hlen)
        return bad("its shape needs " + Num(std::int64_t(count * item)) + " bytes, and it holds " +
                   Num(std::int64_t(n - headerAt - hlen)));
    c.shape = h.shape;
    const std::uint8_t* data = p + headerAt + hlen;
    if (kind == 'U') {
        c.kind = 'T';
        c.strings.resize(count);
        for (std::uint64_t k = 0; k < count; ++k) {
            std::string& s = c.strings[k];
            for (std::uint64_t j = 0; j < width; ++j) {
                const std::uint32_t cp = Get32(data + item * k + 4 * j);
                // Zero codes are padding, so the text ends at the first one; a value that fills
                // its cell has none and ends with width.
                if (cp == 0) break;
                if (cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return bad("text holds a code that is no character");
                AppendUtf8(s, cp);
            }
        }
        return std::nullopt;
    }
    c.kind = kind;
    c.item = item;
    c.bytes.assign(reinterpret_cast<const char*>(data), count * item);
    return std::nullopt;
}

}  // namespace

// Empties t, then fills it in directory order. After an error t may still hold earlier columns and
// a half-read one, so use it only when nothing is returned.
std::optional<Error> DecodeNpz(const std::uint8_t* p, std::size_t size, Table& t) {
    t.clear();
    const auto bad = [](const std::string& why) { return Refused("npz: " + why); };
    if (size < 22) return bad("too short for a zip file");
    std::size_t end = size - 22;
    // The end record may be followed by a comment of at most 0xFFFF bytes, so the backward search
    // need go no further than that.
    const std::size_t lowest = size > 22 + 0xFFFF ? size - 22 - 0xFFFF : 0;
    while (Get32(p + end) != kEnd) {
        if (end == lowest) return bad("no end of a zip file's directory");
        --end;
    }
    std::uint64_t members = Get16(p + end + 10), cdSize = Get32(p + end + 12), cdAt = Get32(p + end + 16);
    if (members == 0xFFFF || cdSize == k32 || cdAt == k32) {
        if (end < 20 || Get32(p + end - 20) != kLocator64) return bad("ZIP64 sizes without their locator");
        // The locator is 20 bytes long and ends where the end record starts; its offset field lies
        // 8 bytes in, hence end - 12.
        const std::uint64_t at = Get64(p + end - 12);
        if (at > size - 56 || Get32(p + at) != kEnd64) return bad("the ZIP64 directory end lies outside the file");
        members = Get64(p + at + 32), cdSize = Get64(p + at + 40), cdAt = Get64(p + at + 48);
    }
    // Comparing cdSize with what is left after cdAt avoids adding two numbers from the file, which
    // could wrap.
    if (cdAt > size || cdSize > size - cdAt) return bad("the directory lies outside the file");
    // A directory entry takes at least 46 bytes, so 100 bytes of directory can hold 2 members at
    // most.
    if (members > cdSize / 46) return bad("the directory says it has more members than it can hold");
    std::uint64_t at = cdAt, total = 0;
    std::set<std::string> names;
    for (std::uint64_t m = 0; m < members; ++m) {
        if (at + 46 > cdAt + cdSize || Get32(p + at) != kCentral) return bad("member " + Num(std::int64_t(m)) + "'s directory entry is damaged");
        const std::uint8_t* e = p + at;
        const std::uint32_t flags = Get16(e + 8), method = Get16(e + 10), crc = Get32(e + 16);
        std::uint64_t csize = Get32(e + 20), usize = Get32(e + 24), local = Get32(e + 42);
        const std::uint32_t nlen = Get16(e + 28), xlen = Get16(e + 30), clen = Get16(e + 32);
        if (at + 46 + nlen + xlen + clen > cdAt + cdSize) return bad("member " + Num(std::int64_t(m)) + "'s entry runs past the directory");
        const std::string name(reinterpret_cast<const char*>(e + 46), nlen);
        // ZIP64 fields for what did not fit.
        for (std::uint64_t x = 0; x + 4 <= xlen;) {
            const std::uint8_t* f = e + 46 + nlen + x;
            const std::uint32_t id = Get16(f), len = Get16(f + 2);
            if (x + 4 + len > xlen) return bad(name + ": an extra field runs past its entry");
            if (id == 1) {
                std::uint32_t k = 0;
                for (std::uint64_t* v : {&usize, &csize, &local})
                    if (*v == k32) {
                        if (k + 8 > len) return bad(name + ": its ZIP64 field is too short");
                        *v = Get64(f + 4 + k);
                        k += 8;
                    }
            }
            x += 4 + len;
        }
        at += 46 + nlen + xlen + clen;
        if (flags & 1) return bad(name + ": encrypted");
        if (method != 0 && method != 8) return bad(name + ": packed by a method other than stored or deflated");
        if (nlen < 5 || name.compare(nlen - 4, 4, ".npy") != 0) return bad(name + ": not an .npy member");
        const std::string column = name.substr(0, nlen - 4);
        if (!names.insert(column).second) return bad(name + ": there twice");
        // The subtraction cannot wrap: an entry was just read from a directory inside the file, so
        // size is at least 46.
        if (local > size - 30 || Get32(p + local) != kLocal) return bad(name + ": its local header lies outside the file");
        // The name and extra lengths come from the local header, since its extra field may differ
        // from the directory's: EncodeNpz puts the offset only in the latter. The sizes are still
        // the directory's.
        const std::uint64_t dataAt = local + 30 + Get16(p + local + 26) + Get16(p + local + 28);
        if (dataAt > size || csize > size - dataAt) return bad(name + ": its bytes run past the end of the file");
        // Deflate cannot expand beyond about 1032 to 1. Ten packed bytes may claim up to 12383
        // bytes, and 12384 is refused. This has to come before the buffer is resized to the
        // claimed size.
        if (usize > kMaxMember || (method == 0 && usize != csize) || (method == 8 && usize / 1032 > csize + 1))
            return bad(name + ": says it unpacks to " + Num(std::int64_t(std::min<std::uint64_t>(usize, INT64_MAX))) +
                       " bytes, which its packed bytes cannot hold");
        total += usize;
        if (total > kMaxMember) return bad("the members together unpack beyond what this reader takes");
        std::string unpacked;
        const std::uint8_t* bytes = p + dataAt;
        if (method == 8) {
            unpacked.resize(usize);
            z_stream z{};
            if (inflateInit2(&z, -15) != Z_OK) return Error(ErrorCode::NoMemory, "cannot start zlib's inflate");
            std::uint64_t in = 0, outAt = 0;
            int rc = Z_OK;
            while (rc == Z_OK) {
                z.next_in = const_cast<Bytef*>(bytes + in);
                z.avail_in = static_cast<uInt>(std::min<std::uint64_t>(csize - in, 1u << 30));
                z.next_out = reinterpret_cast<Bytef*>(unpacked.data() + outAt);
                z.avail_out = static_cast<uInt>(std::min<std::uint64_t>(usize - outAt, 1u << 30));
                const uInt inBefore = z.avail_in, outBefore = z.avail_out;
                rc = inflate(&z, Z_NO_FLUSH);
                in += inBefore - z.avail_in;
                outAt += outBefore - z.avail_out;
                // A round that neither consumed nor produced anything would repeat forever, so it
                // is turned into an error that ends the loop.
                if (rc == Z_OK && inBefore == z.avail_in && outBefore == z.avail_out) rc = Z_BUF_ERROR;
            }
            inflateEnd(&z);
            // Both parts are needed: the stream must reach its own end, and it must have filled
            // the claimed size exactly, as the CRC below runs over usize bytes.
            if (rc != Z_STREAM_END || outAt != usize) return bad(name + ": its deflated bytes are damaged or lie about their size");
            bytes = reinterpret_cast<const std::uint8_t*>(unpacked.data());
        }
        if (static_cast<std::uint32_t>(crc32_z(0, bytes, usize)) != crc) return bad(name + ": its CRC does not match");
        // The reference holds until the table next grows, which is not before the following
        // member.
        Column& c = t.emplace_back();
        c.name = column;
        if (auto error = ReadNpy(column, bytes, usize, c)) return error;
    }
    return std::nullopt;
}

}  // namespace virko::ink_table
