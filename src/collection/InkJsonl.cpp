// JSON Lines: a header object, then one object per sample, each with its own
// arrays (offsets within the sample). Read by a small parser of its own that
// takes integers only and refuses what JSON does not allow (NaN among them).

#include <cstring>
#include <limits>
#include <set>

#include "InkTable.h"

namespace virko::ink_table {

namespace {

// Writes s as a JSON string, escaping the quote, the backslash and control bytes. Bytes from 0x80
// up go out as they are, so UTF-8 text passes through unchanged; nothing here checks that s is
// UTF-8.
void Quote(std::string& o, const std::string& s) {
    o.push_back('"');
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Taken as unsigned because a signed char would make bytes from 0x80 up negative, and the
        // test against 0x20 would then escape them as control characters.
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            o.push_back('\\'), o.push_back(char(c));
        } else if (c < 0x20) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", c);
            o += b;
        } else {
            o.push_back(char(c));
        }
    }
    o.push_back('"');
}

// Writes the values in [begin, end) less base, so container-wide offsets turn into offsets within
// a sample: 10, 14, 20 with base 10 gives [0,4,10]. An empty range gives []. Widening to 64 bits
// first keeps the subtraction out of the narrow column types.
template <class V>
void List(std::string& o, const V* begin, const V* end, std::int64_t base = 0) {
    o.push_back('[');
    for (const V* p = begin; p != end; ++p) {
        if (p != begin) o.push_back(',');
        o += std::to_string(static_cast<std::int64_t>(*p) - base);
    }
    o.push_back(']');
}

// Adds one member holding v[from, to), where from and to count values, not rows. The leading comma
// means the object must already have a first member, and name goes out unescaped, so it has to be
// a plain literal.
template <class V>
void Field(std::string& o, const char* name, const std::vector<V>& v, std::int64_t from, std::int64_t to,
           std::int64_t base = 0) {
    o += ",\"";
    o += name;
    o += "\":";
    List(o, v.data() + from, v.data() + to, base);
}

void Number(std::string& o, const char* name, std::int64_t v) {
    o += ",\"";
    o += name;
    o += "\":" + std::to_string(v);
}

// Lowercase hex, two digits a byte, so 0xB0 becomes b0. Word accepts lowercase digits only in
// "gbk", so changing the alphabet here would make the output unreadable to it.
std::string Hex(const std::string& s) {
    static const char* d = "0123456789abcdef";
    std::string o;
    for (unsigned char c : s) o.push_back(d[c >> 4]), o.push_back(d[c & 15]);
    return o;
}

// Writes the first line. DecodeJsonl checks the format name, the version and the unit against it,
// and compares samples with the number of words it reads. Here unit is not escaped, while the
// collection name goes through Quote.
void Header(std::string& o, const InkArrays& ink, const char* unit, std::int64_t samples) {
    o += "{\"format\":\"";
    o += kInkFormatName;
    o += "\",\"version\":" + std::to_string(kInkLayoutVersion) + ",\"collection\":";
    Quote(o, ink.collection);
    o += ",\"unit\":\"";
    o += unit;
    o += "\",\"samples\":" + std::to_string(samples) + "}\n";
}

}  // namespace

// Replaces o with a header line and one line per sample. With options.characters the samples are
// characters, all read out of a table made by SampleTable; otherwise they are words, read straight
// from ink, with the table needed just for stroke3. SampleTable runs before anything is written,
// so an error leaves o empty.
std::optional<Error> EncodeJsonl(const InkArrays& ink, const InkEncodeOptions& options, std::string& o) {
    o.clear();
    if (options.characters) {
        Table t;
        if (auto e = SampleTable(ink, options, t)) return e;
        // Holds just the columns taken below, with wordStrokeOffsets standing for the strokes of a
        // character instead of a word. The other columns are not filled from the table.
        InkArrays c;
        std::vector<std::int32_t> word, position;
        std::vector<std::int16_t> s3;
        std::vector<std::int64_t> s3at;
        std::vector<std::string> text;
        for (auto [name, v] : {std::pair{"x", &c.x}, {"y", &c.y}}) Take(t, name, *v, 0);
        Take(t, "t", c.t, 0), Take(t, "stroke_offsets", c.strokeOffsets, 0);
        Take(t, "sample_stroke_offsets", c.wordStrokeOffsets, 0), TakeTexts(t, "text", text, false);
        Take(t, "word", word, 0), Take(t, "position", position, 0), Take(t, "osw", c.osw, 0);
        Take(t, "idx", c.idx, 0), Take(t, "state", c.state, 0), Take(t, "char_box", c.charBox, 4);
        if (options.stroke3) Take(t, "stroke3", s3, 3), Take(t, "stroke3_offsets", s3at, 0);
        Header(o, ink, "character", static_cast<std::int64_t>(text.size()));
        for (std::size_t k = 0; k < text.size(); ++k) {
            o += "{\"text\":";
            Quote(o, text[k]);
            Number(o, "word", word[k]), Number(o, "position", position[k]), Number(o, "osw", c.osw[k]);
            Number(o, "idx", c.idx[k]), Number(o, "state", c.state[k]);
            // A flat array of four values here, whereas a word's char_box is an array with one
            // such box per character.
            Field(o, "char_box", c.charBox, 4 * k, 4 * k + 4);
            const std::int64_t s0 = c.wordStrokeOffsets[k], s1 = c.wordStrokeOffsets[k + 1];
            // Two steps lead from sample to points. With wordStrokeOffsets {0,2,3} and
            // strokeOffsets {0,4,10,13}, sample 1 has strokes 2 to 3 and so points 10 to 13.
            const std::int64_t p0 = c.strokeOffsets[s0], p1 = c.strokeOffsets[s1];
            Field(o, "x", c.x, p0, p1), Field(o, "y", c.y, p0, p1), Field(o, "t", c.t, p0, p1);
            // The end is s1 + 1 because n strokes have n + 1 offsets. Taking off p0 makes the list
            // start at 0: the sample with offsets 10 and 13 is written as [0,3].
            Field(o, "stroke_offsets", c.strokeOffsets, s0, s1 + 1, p0);
            // s3at counts rows of three values, hence the factor: rows 5 to 9 are values 15 up to,
            // but not including, 27.
            if (options.stroke3) Field(o, "stroke3", s3, 3 * s3at[k], 3 * s3at[k + 1]);
            o += "}\n";
        }
        return std::nullopt;
    }
    std::vector<std::int16_t> s3;
    std::vector<std::int64_t> s3at;
    // Only the two stroke3 columns are taken from this table. They are indexed by w further down,
    // so the table's rows must stand in the same order as ink's words.
    if (options.stroke3) {
        Table t;
        if (auto e = SampleTable(ink, options, t)) return e;
        Take(t, "stroke3", s3, 3), Take(t, "stroke3_offsets", s3at, 0);
    }
    Header(o, ink, "word", ink.Words());
    for (std::int64_t w = 0; w < ink.Words(); ++w) {
        o += "{\"text\":";
        Quote(o, ink.text[w]);
        // Left out when empty, and Word reads a missing "gbk" as empty. Writing "" instead would
        // be refused there.
        if (!ink.gbk[w].empty()) o += ",\"gbk\":\"" + Hex(ink.gbk[w]) + "\"";
        Number(o, "osw", ink.osw[w]), Number(o, "idx", ink.idx[w]), Number(o, "state", ink.state[w]);
        const std::int64_t s0 = ink.wordStrokeOffsets[w], s1 = ink.wordStrokeOffsets[w + 1];
        const std::int64_t p0 = ink.strokeOffsets[s0], p1 = ink.strokeOffsets[s1];
        // Written only where the stored count differs from the points present; Word fills in the
        // number of points when the field is missing, so both cases come back as they were.
        if (ink.pointCount[w] != p1 - p0) Number(o, "point_count", ink.pointCount[w]);
        Field(o, "x", ink.x, p0, p1), Field(o, "y", ink.y, p0, p1), Field(o, "t", ink.t, p0, p1);
        Field(o, "stroke_offsets", ink.strokeOffsets, s0, s1 + 1, p0);
        Field(o, "mark_point", ink.markPoint, ink.markOffsets[w], ink.markOffsets[w + 1]);
        Field(o, "mark_delay", ink.markDelay, ink.markOffsets[w], ink.markOffsets[w + 1]);
        Number(o, "segmented", ink.segmented[w]);
        if (ink.segmented[w]) {
            // Both fields are left out when they equal what Word assumes for a missing one: 0 for
            // sdx_reserved, the word's own osw for sdx_osw. The defaults on the two sides must
            // change together.
            if (ink.sdxReserved[w] != 0) Number(o, "sdx_reserved", ink.sdxReserved[w]);
            if (ink.sdxOsw[w] != ink.osw[w]) Number(o, "sdx_osw", ink.sdxOsw[w]);
            const std::int64_t c0 = ink.charOffsets[w], c1 = ink.charOffsets[w + 1];
            o += ",\"char_text\":[";
            for (std::int64_t k = c0; k < c1; ++k) {
                if (k > c0) o.push_back(',');
                Quote(o, ink.charText[k]);
            }
            o += "]";
            Field(o, "char_index", ink.charIndex, c0, c1);
            o += ",\"char_box\":[";
            for (std::int64_t k = c0; k < c1; ++k) {
                if (k > c0) o.push_back(',');
                List(o, ink.charBox.data() + 4 * k, ink.charBox.data() + 4 * k + 4);
            }
            o += "],\"char_strokes\":[";
            for (std::int64_t k = c0; k < c1; ++k) {
                if (k > c0) o.push_back(',');
                // Character k has the values from charStrokeOffsets[k] up to charStrokeOffsets[k +
                // 1]. They are written without a base, and Word stores them back without adding
                // one.
                List(o, ink.charStrokes.data() + ink.charStrokeOffsets[k], ink.charStrokes.data() + ink.charStrokeOffsets[k + 1]);
            }
            o += "]";
        }
        if (options.stroke3) Field(o, "stroke3", s3, 3 * s3at[w], 3 * s3at[w + 1]);
        o += "}\n";
    }
    return std::nullopt;
}

namespace {

// A parsed value. The type tells which member counts: i for Int and Bool (1 or 0), s for Str, a
// for Arr, o for Obj, whose members keep the order of the line.
struct Json {
    enum class Type { Null, Bool, Int, Str, Arr, Obj } type = Type::Null;
    std::int64_t i = 0;
    std::string s;
    std::vector<Json> a;
    std::vector<std::pair<std::string, Json>> o;
    // Made after the class: a pair of a Json is whole only once Json is.
    Json();
    Json(const Json&);
    Json(Json&&) noexcept;
    Json& operator=(const Json&);
    Json& operator=(Json&&) noexcept;
    ~Json();
    const Json* Get(std::string_view key) const;
};
Json::Json() = default;
Json::Json(const Json&) = default;
Json::Json(Json&&) noexcept = default;
Json& Json::operator=(const Json&) = default;
Json& Json::operator=(Json&&) noexcept = default;
Json::~Json() = default;

const Json* Json::Get(std::string_view key) const {
    // A linear search. On a value that is no object, o is empty and the answer is nullptr, so
    // callers may ask before they check the type. The pointer lasts only as long as this Json
    // stays unchanged.
    for (const auto& [k, v] : o)
        if (k == key) return &v;
    return nullptr;
}

// One value of a line; the error says what is wrong and where.
class Parser {
public:
    // Keeps a view, not a copy, so the line must outlive the parser. The strings put into the Json
    // are copies and do not depend on it.
    Parser(std::string_view s) : m_s(s) {}
    std::optional<std::string> Parse(Json& out) {
        // Value stops right after the value it read, so anything but blanks left over, such as a
        // second object on the same line, is caught here.
        if (auto e = Value(out, 0)) return e;
        Ws();
        if (m_i != m_s.size()) return Where("text after the object");
        return std::nullopt;
    }

private:
    // The byte is counted from 0 within the line and is the reading position, which may already be
    // past the offending character. The key named is the outermost one being read.
    std::string Where(const std::string& what) const {
        return what + " at byte " + std::to_string(m_i) + (m_key.empty() ? "" : " (in \"" + m_key + "\")");
    }
    void Ws() {
        while (m_i < m_s.size() && (m_s[m_i] == ' ' || m_s[m_i] == '\t' || m_s[m_i] == '\r')) ++m_i;
    }
    // Reads one value at m_i into v, which must be fresh, since members and elements are appended.
    // It calls itself for nested values and leaves m_i just behind what it read. After an error v
    // may be half filled.
    std::optional<std::string> Value(Json& v, int depth) {
        // Bounds the recursion, so a line of many '[' cannot use up the stack. The line's object
        // is at depth 0; a number inside a word's char_box is at depth 3, well within the limit.
        if (depth > 6) return Where("arrays or objects nested too deep");
        Ws();
        if (m_i >= m_s.size()) return Where("the line ends where a value is due");
        const char c = m_s[m_i];
        if (c == '{') {
            v.type = Json::Type::Obj;
            ++m_i;
            Ws();
            if (m_i < m_s.size() && m_s[m_i] == '}') return ++m_i, std::nullopt;
            for (;;) {
                Ws();
                std::string key;
                // Also catches a comma before '}': after ',' the loop comes back here and a key is
                // required.
                if (m_i >= m_s.size() || m_s[m_i] != '"') return Where("a key that is no string");
                if (auto e = String(key)) return e;
                // Get returns the first match, so a repeated key would otherwise be dropped
                // without a word.
                for (const auto& kv : v.o)
                    if (kv.first == key) return Where("the key \"" + key + "\" twice");
                Ws();
                if (m_i >= m_s.size() || m_s[m_i] != ':') return Where("no ':' after a key");
                ++m_i;
                const std::string outer = m_key;
                // Set at the top level only, so an error deep inside a nested array still names
                // the field of the sample it belongs to.
                if (depth == 0) m_key = key;
                v.o.emplace_back(key, Json{});
                if (auto e = Value(v.o.back().second, depth + 1)) return e;
                if (depth == 0) m_key = outer;
                Ws();
                if (m_i < m_s.size() && m_s[m_i] == ',') {
                    ++m_i;
                    continue;
                }
                if (m_i < m_s.size() && m_s[m_i] == '}') return ++m_i, std::nullopt;
                return Where("no ',' or '}' in an object");
            }
        }
        if (c == '[') {
            v.type = Json::Type::Arr;
            ++m_i;
            Ws();
            if (m_i < m_s.size() && m_s[m_i] == ']') return ++m_i, std::nullopt;
            for (;;) {
                v.a.emplace_back();
                // A comma before ']' is refused through this call, because ']' starts no value.
                if (auto e = Value(v.a.back(), depth + 1)) return e;
                Ws();
                if (m_i < m_s.size() && m_s[m_i] == ',') {
                    ++m_i;
                    continue;
                }
                if (m_i < m_s.size() && m_s[m_i] == ']') return ++m_i, std::nullopt;
                return Where("no ',' or ']' in an array");
            }
        }
        if (c == '"') {
            v.type = Json::Type::Str;
            return String(v.s);
        }
        // substr stops at the end of the line, so a cut-off word such as "tru" just fails to
        // match. Letters that follow a match, as in "truex", are refused by the caller, which
        // expects a separator or the end.
        for (const char* word : {"true", "false", "null"})
            if (m_s.substr(m_i, std::strlen(word)) == word) {
                v.type = word[0] == 'n' ? Json::Type::Null : Json::Type::Bool;
                v.i = word[0] == 't';
                m_i += std::strlen(word);
                return std::nullopt;
            }
        if (c == '-' || (c >= '0' && c <= '9')) {
            v.type = Json::Type::Int;
            const bool negative = c == '-';
            if (negative) ++m_i;
            std::uint64_t n = 0;
            std::size_t digits = 0;
            while (m_i < m_s.size() && m_s[m_i] >= '0' && m_s[m_i] <= '9') {
                // Tested before the multiplication, so n * 10 + 9 still fits in an int64_t. That
                // keeps the unsigned arithmetic from wrapping and makes the conversion and
                // negation below well defined.
                if (n > (static_cast<std::uint64_t>(INT64_MAX) - 9) / 10) return Where("a number beyond 63 bits");
                n = n * 10 + static_cast<std::uint64_t>(m_s[m_i++] - '0');
                ++digits;
            }
            if (!digits) return Where("a '-' without digits");
            // Without this, 1.5 would be read as 1 and then fail with a misleading message about a
            // missing separator.
            if (m_i < m_s.size() && (m_s[m_i] == '.' || m_s[m_i] == 'e' || m_s[m_i] == 'E'))
                return Where("a number that is not an integer");
            v.i = negative ? -static_cast<std::int64_t>(n) : static_cast<std::int64_t>(n);
            return std::nullopt;
        }
        return Where("a value JSON does not have (NaN and Infinity are none)");
    }
    std::optional<std::string> Hex4(std::uint32_t& v) {
        if (m_i + 4 > m_s.size()) return Where("a \\u escape cut short");
        v = 0;
        for (int k = 0; k < 4; ++k) {
            const char h = m_s[m_i++];
            const int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
            if (d < 0) return Where("a \\u escape that is not hexadecimal");
            v = v << 4 | static_cast<std::uint32_t>(d);
        }
        return std::nullopt;
    }
    // Expects m_i on the opening quote, which both callers have checked, and leaves it behind the
    // closing one. Escapes are decoded and appended to out as UTF-8; other bytes are copied as
    // they stand.
    std::optional<std::string> String(std::string& out) {
        ++m_i;
        while (m_i < m_s.size()) {
            const char c = m_s[m_i++];
            if (c == '"') return std::nullopt;
            // The cast matters where char is signed: bytes of UTF-8 sequences would be negative
            // and be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20) return Where("a control character in a string");
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (m_i >= m_s.size()) break;
            const char e = m_s[m_i++];
            const char* plain = "\"\\/bfnrt";
            const char* as = "\"\\/\b\f\n\r\t";
            // strchr also finds the terminating zero, so a zero byte after the backslash would
            // match; the test of e sends it on to the unknown escape error. The two strings pair
            // up by position, n with a line feed for example.
            if (const char* p = std::strchr(plain, e); p && e) {
                out.push_back(as[p - plain]);
                continue;
            }
            if (e != 'u') return Where("an unknown escape");
            std::uint32_t cp = 0;
            if (auto err = Hex4(cp)) return err;
            if (cp >= 0xDC00 && cp < 0xE000) return Where("a lone low surrogate");
            if (cp >= 0xD800 && cp < 0xDC00) {
                std::uint32_t lo = 0;
                // A high surrogate counts only with a low one right behind it. m_i is at most the
                // length here, so substr gives an empty view at the end of the line rather than
                // throwing.
                if (m_s.substr(m_i, 2) != "\\u") return Where("a lone high surrogate");
                m_i += 2;
                if (auto err = Hex4(lo)) return err;
                if (lo < 0xDC00 || lo >= 0xE000) return Where("a lone high surrogate");
                cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            }
            if (cp < 0x80) out.push_back(char(cp));
            else if (cp < 0x800) out.push_back(char(0xC0 | cp >> 6)), out.push_back(char(0x80 | (cp & 0x3F)));
            else if (cp < 0x10000)
                out.push_back(char(0xE0 | cp >> 12)), out.push_back(char(0x80 | ((cp >> 6) & 0x3F))), out.push_back(char(0x80 | (cp & 0x3F)));
            else
                out.push_back(char(0xF0 | cp >> 18)), out.push_back(char(0x80 | ((cp >> 12) & 0x3F))),
                    out.push_back(char(0x80 | ((cp >> 6) & 0x3F))), out.push_back(char(0x80 | (cp & 0x3F)));
        }
        return Where("a string not closed");
    }
    std::string_view m_s;
    std::size_t m_i = 0;
    std::string m_key;
};

// The integers of an array field, appended; the error names it.
template <class T>
std::optional<std::string> Ints(const Json& obj, const char* name, std::vector<T>& out, bool required = true) {
    // Values go behind what out already holds, so callers compare sizes before and after to learn
    // how many came. An error part way leaves the earlier values in out.
    const Json* v = obj.Get(name);
    if (!v) return required ? std::optional<std::string>(std::string(name) + ": missing") : std::nullopt;
    if (v->type != Json::Type::Arr) return std::string(name) + ": not an array";
    for (std::size_t k = 0; k < v->a.size(); ++k) {
        const Json& e = v->a[k];
        if (e.type != Json::Type::Int) return std::string(name) + ": value " + std::to_string(k) + " is not an integer";
        // The upper bound is compared only when T's maximum is below INT64_MAX; for wider types
        // each int64_t is within it, and casting a larger maximum would turn it negative. For
        // int16_t, 40000 is refused instead of wrapping to -25536.
        if (e.i < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            (std::numeric_limits<T>::max() < static_cast<std::uint64_t>(INT64_MAX) &&
             e.i > static_cast<std::int64_t>(std::numeric_limits<T>::max())))
            return std::string(name) + ": value " + std::to_string(k) + " (" + std::to_string(e.i) + ") is beyond its range";
        out.push_back(static_cast<T>(e.i));
    }
    return std::nullopt;
}

// Reads one integer field. A missing field takes otherwise if one is given and is an error if not;
// null counts as present and is refused. true and false are taken as 1 and 0, which Ints does not
// do for array values.
template <class T>
std::optional<std::string> Int(const Json& obj, const char* name, T& out, std::optional<T> otherwise = std::nullopt) {
    const Json* v = obj.Get(name);
    if (!v) {
        if (!otherwise) return std::string(name) + ": missing";
        out = *otherwise;
        return std::nullopt;
    }
    if (v->type != Json::Type::Int && v->type != Json::Type::Bool) return std::string(name) + ": not an integer";
    if (v->i < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        v->i > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
        return std::string(name) + ": " + std::to_string(v->i) + " is beyond its range";
    out = static_cast<T>(v->i);
    return std::nullopt;
}

// Appends one word to the columns of ink. Per-word columns get one entry each and the offset
// columns their new end, so the next word can start there. Nothing is rolled back on an error: the
// columns are then of unequal length and ink must be discarded.
std::optional<std::string> Word(const Json& w, InkArrays& ink) {
    if (w.type != Json::Type::Obj) return std::string("not an object");
    const Json* text = w.Get("text");
    if (!text || text->type != Json::Type::Str) return std::string("text: missing, or not a string");
    ink.text.push_back(text->s);
    std::string gbk;
    if (const Json* g = w.Get("gbk")) {
        if (g->type != Json::Type::Str || g->s.size() % 2 || g->s.empty()) return std::string("gbk: not hexadecimal bytes");
        for (std::size_t k = 0; k < g->s.size(); k += 2) {
            const auto d = [](char h) { return h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : -1; };
            const int hi = d(g->s[k]), lo = d(g->s[k + 1]);
            if (hi < 0 || lo < 0) return std::string("gbk: not hexadecimal bytes");
            gbk.push_back(char(hi << 4 | lo));
        }
    }
    // Pushed even when the field is missing, so that gbk keeps one entry per word.
    ink.gbk.push_back(gbk);
    std::int32_t osw = 0, idx = 0, sdxReserved = 0, sdxOsw = 0;
    std::uint8_t state = 0, segmented = 0;
    if (auto e = Int(w, "osw", osw)) return e;
    if (auto e = Int(w, "idx", idx)) return e;
    if (auto e = Int(w, "state", state)) return e;
    if (auto e = Int(w, "segmented", segmented)) return e;
    if (auto e = Int(w, "sdx_reserved", sdxReserved, std::optional<std::int32_t>(0))) return e;
    // Must come after osw is read, as that is its default.
    if (auto e = Int(w, "sdx_osw", sdxOsw, std::optional<std::int32_t>(osw))) return e;
    ink.osw.push_back(osw), ink.idx.push_back(idx), ink.state.push_back(state), ink.segmented.push_back(segmented);
    // An unsegmented word stores 0 for both, whatever the line says; EncodeJsonl writes these
    // fields for segmented words only.
    ink.sdxReserved.push_back(segmented ? sdxReserved : 0), ink.sdxOsw.push_back(segmented ? sdxOsw : 0);
    const auto p0 = static_cast<std::int64_t>(ink.x.size());
    if (auto e = Ints(w, "x", ink.x)) return e;
    if (auto e = Ints(w, "y", ink.y)) return e;
    // Compares whole columns, which is enough: they were equal after the previous word, so a
    // difference can only come from this one. The same holds for mark_point and mark_delay below.
    if (ink.y.size() != ink.x.size()) return std::string("y: not as many values as x");
    const auto points = static_cast<std::int64_t>(ink.x.size()) - p0;
    std::vector<std::int64_t> strokes;
    if (auto e = Ints(w, "stroke_offsets", strokes)) return e;
    if (strokes.empty() || strokes[0] != 0 || strokes.back() != points)
        return std::string("stroke_offsets: not from 0 to the word's points");
    // Starts at 1 because the word's offset 0 is the end of the word before, already in the
    // column. After 10 points, [0,3] appends just 13. Equal neighbours are allowed and stand for a
    // stroke without points.
    for (std::size_t k = 1; k < strokes.size(); ++k) {
        if (strokes[k] < strokes[k - 1]) return "stroke_offsets: value " + std::to_string(k) + " falls";
        ink.strokeOffsets.push_back(p0 + strokes[k]);
    }
    // Offsets are one more than strokes, hence the minus one: {0,4,10,13} holds three strokes.
    // This relies on strokeOffsets having its leading entry before the first word.
    ink.wordStrokeOffsets.push_back(static_cast<std::int64_t>(ink.strokeOffsets.size()) - 1);
    std::uint16_t pointCount = 0;
    // Comes before the cast to 16 bits below, which would turn 65536 points into a default count
    // of 0.
    if (points > 0xFFFF) return std::string("x: more points than a record counts");
    if (auto e = Int(w, "point_count", pointCount, std::optional<std::uint16_t>(static_cast<std::uint16_t>(points)))) return e;
    ink.pointCount.push_back(pointCount);
    if (auto e = Ints(w, "mark_point", ink.markPoint)) return e;
    if (auto e = Ints(w, "mark_delay", ink.markDelay)) return e;
    if (ink.markPoint.size() != ink.markDelay.size()) return std::string("mark_delay: not as many values as mark_point");
    ink.markOffsets.push_back(static_cast<std::int64_t>(ink.markPoint.size()));
    if (segmented) {
        const Json* texts = w.Get("char_text");
        const Json* boxes = w.Get("char_box");
        const Json* lists = w.Get("char_strokes");
        if (!texts || texts->type != Json::Type::Arr) return std::string("char_text: missing, or not an array");
        if (!boxes || boxes->type != Json::Type::Arr) return std::string("char_box: missing, or not an array");
        if (!lists || lists->type != Json::Type::Arr) return std::string("char_strokes: missing, or not an array");
        // The number of texts sets the number of characters; boxes, stroke lists and indices must
        // match it, so the loop can use k in each array.
        const std::size_t n = texts->a.size();
        if (boxes->a.size() != n || lists->a.size() != n) return std::string("char_box: not one per character");
        const std::size_t before = ink.charIndex.size();
        if (auto e = Ints(w, "char_index", ink.charIndex)) return e;
        if (ink.charIndex.size() - before != n) return std::string("char_index: not one per character");
        for (std::size_t k = 0; k < n; ++k) {
            if (texts->a[k].type != Json::Type::Str) return std::string("char_text: a value that is no string");
            ink.charText.push_back(texts->a[k].s);
            // Ints looks its array up by name in an object, so each inner array is wrapped in a
            // small object of its own. That reuses its type and range checks and puts the field
            // name in the error.
            Json box, list;
            box.type = list.type = Json::Type::Obj;
            box.o.emplace_back("char_box", boxes->a[k]);
            list.o.emplace_back("char_strokes", lists->a[k]);
            const std::size_t b = ink.charBox.size();
            if (auto e = Ints(box, "char_box", ink.charBox)) return e;
            if (ink.charBox.size() - b != 4) return std::string("char_box: a box that is not 4 values");
            if (auto e = Ints(list, "char_strokes", ink.charStrokes)) return e;
            ink.charStrokeOffsets.push_back(static_cast<std::int64_t>(ink.charStrokes.size()));
        }
    }
    // Pushed for unsegmented words too. Their end equals the previous one, which gives them an
    // empty range and keeps w + 1 valid as an index.
    ink.charOffsets.push_back(static_cast<std::int64_t>(ink.charText.size()));
    return std::nullopt;
}

}  // namespace

// Rebuilds ink from the text, line by line: the first line that is not blank is the header, each
// later one a word. ink is emptied at the start, so its former content is lost even on failure,
// and it may be partly filled when an error is returned. Fields Word does not ask for, such as t
// and stroke3, are parsed but not used.
std::optional<Error> DecodeJsonl(const std::uint8_t* data, std::size_t size, InkArrays& ink) {
    ink = InkArrays::Empty(std::string());
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    // A negative samples means that no header has been read yet; a header with a negative count is
    // refused, so the two cannot be confused.
    std::int64_t line = 0, samples = -1;
    while (at < all.size()) {
        std::size_t end = all.find('\n', at);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view text = all.substr(at, end - at);
        // Moves past the newline. After a last line without one, at ends up one beyond the size,
        // which simply ends the loop.
        at = end + 1;
        ++line;
        const auto bad = [&](const std::string& why) { return Refused("line " + Num(line) + ": " + why); };
        // Blank lines are skipped but have been counted, so the line numbers in errors match the
        // file.
        if (text.find_first_not_of(" \t\r") == std::string_view::npos) continue;
        Json v;
        if (auto e = Parser(text).Parse(v)) return bad(*e);
        if (samples < 0) {
            const Json* f = v.Get("format");
            if (v.type != Json::Type::Obj || !f || f->type != Json::Type::Str || f->s != kInkFormatName)
                return bad(std::string("format: the first line is not a header of ") + kInkFormatName);
            std::int64_t version = 0;
            if (auto e = Int(v, "version", version)) return bad(*e);
            if (version != kInkLayoutVersion)
                return bad("version: " + Num(version) + "; this program reads version " + Num(kInkLayoutVersion));
            const Json* unit = v.Get("unit");
            // A missing unit passes as words. Lines made with options.characters say "character"
            // and are refused here, before any sample is read.
            if (unit && (unit->type != Json::Type::Str || unit->s != "word"))
                return bad("unit: only a container of words gives a collection back");
            const Json* name = v.Get("collection");
            if (!name || name->type != Json::Type::Str) return bad("collection: missing, or not a string");
            ink.collection = name->s;
            if (auto e = Int(v, "samples", samples)) return bad(*e);
            if (samples < 0) return bad("samples: negative");
            continue;
        }
        // Checked before Word appends, so reading stops at the first word too many; too few can
        // only be seen after the loop.
        if (ink.Words() >= samples) return bad("samples: more words than the header says");
        if (auto e = Word(v, ink)) return bad(*e);
    }
    // Reached with empty or all-blank input, where no line got as far as the header checks.
    if (samples < 0) return Refused("line 1: format: no header");
    if (ink.Words() != samples)
        return Refused("samples: the header says " + Num(samples) + " words, and there are " + Num(ink.Words()));
    // t is derived; the columns it would be checked against are checked.
    ink.t.clear();
    return Validate(ink);
}

}  // namespace virko::ink_table
