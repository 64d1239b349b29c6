/*
 * Turns the bytes of one InkML document into one ImportedWord. Expat calls the handlers, which
 * build a flat list of nodes in document order; ReadWord then works on the finished tree alone.
 * Its steps have an order: the channel layout, the numbering of traces as strokes, the points, the
 * character groups, the text, the marks and last the boxes, because later steps use what earlier
 * ones made. A failure keeps its first reason and place, in Tree while parsing and in Reader
 * afterwards, and the word is appended only once it has been read in full.
 */
#include "InkmlReader.h"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>

#include "formats/BoxOfStrokes.h"
#include "formats/GbkCodec.h"

namespace virko {

namespace {

// A word's document is a few kilobytes; these only stop what no writer of ink makes.
constexpr std::size_t kMaxDocumentBytes = 256u << 20;
// Also bounds the recursion of GroupStrokes, which goes one call deeper for each nested
// traceGroup.
constexpr int kMaxDepth = 64;
// The pace of the marks made for ink without times, as a pad of 100 points a second.
constexpr std::uint32_t kPacedDelayMs = 10;

// Compared as plain text with the part of a name before the separator; nothing is fetched from it.
constexpr std::string_view kInkNs = "http://www.w3.org/2003/InkML";
constexpr std::string_view kXmlNs = "http://www.w3.org/XML/1998/namespace";

// One element of the document. Children are indices into Tree::nodes, not pointers, because that
// vector moves its elements as it grows during the parse.
struct Node {
    std::string name;  // local name; elements of other namespaces are kept under "" so nothing matches them
    std::vector<std::pair<std::string, std::string>> attrs;  // "id", "xml:id", "left", ...
    std::string text;
    std::vector<std::size_t> children;
    unsigned long line = 0, column = 0;

    // Null when the element has no such attribute; one that is present but empty gives a pointer
    // to an empty string.
    const std::string* Attr(std::string_view n) const {
        for (const auto& [k, v] : attrs)
            if (k == n) return &v;
        return nullptr;
    }
};

// What the handlers share, passed to them as Expat's user data. Nodes stand in the order of their
// start tags, so node 0 is the root; open is the stack of elements not yet closed, the innermost
// at its back.
struct Tree {
    std::vector<Node> nodes;
    std::vector<std::size_t> open;
    std::string refusal;  // why the parse was stopped by us, and where
    unsigned long refusedLine = 0, refusedColumn = 0;
    // Set by Parse, which owns the parser; valid only while that call runs.
    XML_Parser parser = nullptr;
};

// Keeps the first refusal only: a handler may still be called after the parser was told to stop,
// and must not replace the reason or the place.
void Refuse(Tree& t, std::string why) {
    if (!t.refusal.empty()) return;
    t.refusal = std::move(why);
    // Where the handler was called from: the parser stops past it.
    t.refusedLine = XML_GetCurrentLineNumber(t.parser);
    // Expat counts lines from 1 but columns from 0, so only the column is raised.
    t.refusedColumn = XML_GetCurrentColumnNumber(t.parser) + 1;
}

// For handlers that return nothing. XML_FALSE means the parse cannot be resumed: XML_Parse reports
// an error, and Parse gives the stored refusal in its place.
void Stop(Tree& t, std::string why) {
    Refuse(t, std::move(why));
    XML_StopParser(t.parser, XML_FALSE);
}

// Names come as "URI local" (the separator is a space, which no name holds).
std::pair<std::string_view, std::string_view> Split(const char* name) {
    const std::string_view n(name);
    const std::size_t sp = n.find(' ');
    // A name in no namespace comes without a separator.
    if (sp == std::string_view::npos) return {{}, n};
    return {n.substr(0, sp), n.substr(sp + 1)};
}

// Adds the node and links it to its parent. Elements in no namespace are taken as InkML too, so a
// document without the namespace declaration can be read.
void XMLCALL OnStart(void* data, const char* name, const char** attrs) {
    auto& t = *static_cast<Tree*>(data);
    // Checked before the push: 64 elements may be open at once, and one more inside them is
    // refused.
    if (static_cast<int>(t.open.size()) >= kMaxDepth) {
        Stop(t, "elements are nested more than " + std::to_string(kMaxDepth) + " deep");
        return;
    }
    Node n;
    const auto [ns, local] = Split(name);
    if (ns.empty() || ns == kInkNs) n.name = local;
    n.line = XML_GetCurrentLineNumber(t.parser);
    n.column = XML_GetCurrentColumnNumber(t.parser) + 1;
    // attrs is name, value, name, value and a closing null. Attributes of namespaces other than
    // XML's own are dropped.
    for (int k = 0; attrs[k]; k += 2) {
        const auto [ans, alocal] = Split(attrs[k]);
        if (ans.empty())
            n.attrs.emplace_back(std::string(alocal), attrs[k + 1]);
        else if (ans == kXmlNs)
            n.attrs.emplace_back("xml:" + std::string(alocal), attrs[k + 1]);
    }
    // The place the node will have once it is pushed; an index stays right when the push moves the
    // vector.
    const std::size_t at = t.nodes.size();
    if (!t.open.empty()) t.nodes[t.open.back()].children.push_back(at);
    t.nodes.push_back(std::move(n));
    t.open.push_back(at);
}

void XMLCALL OnEnd(void* data, const char*) {
    auto& t = *static_cast<Tree*>(data);
    if (!t.open.empty()) t.open.pop_back();
}

// Expat may hand over one run of text in several pieces, without a terminating null, so each is
// appended by its length. Text goes to the innermost open element alone: a parent's text does not
// include its children's.
void XMLCALL OnText(void* data, const char* s, int len) {
    auto& t = *static_cast<Tree*>(data);
    if (!t.open.empty()) t.nodes[t.open.back()].text.append(s, static_cast<std::size_t>(len));
}

// Entities are where a document makes itself bigger than its bytes (or
// reaches for other files): no ink needs one, so none is declared here.
void XMLCALL OnEntity(void* data, const char* name, int, const char*, int, const char*, const char*, const char*,
                      const char*) {
    // Stops at the declaration itself, before a reference to the entity could be expanded.
    Stop(*static_cast<Tree*>(data), std::string("the document declares an entity (") + name +
                                        "); entity declarations are refused");
}

// Expat comes here when the entity might have been declared in a part of the DTD it did not read;
// otherwise it reports an undeclared entity as an error of its own.
void XMLCALL OnSkippedEntity(void* data, const char* name, int) {
    Stop(*static_cast<Tree*>(data), std::string("the document refers to an entity it does not declare (") + name + ")");
}

// Expat passes the parser here rather than the user data, hence XML_GetUserData. The status
// returned is what ends the parse, so Refuse is enough and Stop is not needed.
int XMLCALL OnExternalEntity(XML_Parser parser, const char*, const char*, const char*, const char*) {
    auto& t = *static_cast<Tree*>(XML_GetUserData(parser));
    Refuse(t, "the document refers to an external entity; no other file is read");
    return XML_STATUS_ERROR;
}

std::string Place(const std::string& source, unsigned long line, unsigned long column) {
    return source + ": line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
}
std::string Place(const std::string& source, const Node& n) { return Place(source, n.line, n.column); }

// Parses `bytes` into `t`; an error names the place.
std::optional<std::string> Parse(std::string_view bytes, const std::string& source, Tree& t) {
    // Must come before XML_Parse, whose length is an int: the limit of 268435456 bytes keeps the
    // cast below in range.
    if (bytes.size() > kMaxDocumentBytes)
        return source + ": " + std::to_string(bytes.size()) + " bytes is more than an InkML document of words may have (" +
               std::to_string(kMaxDocumentBytes) + ")";
    // The space is the separator Split looks for; the two must agree.
    std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreateNS(nullptr, ' '), XML_ParserFree);
    if (!parser) return source + ": no memory to read it";
    t.parser = parser.get();
    XML_SetUserData(t.parser, &t);
    XML_SetElementHandler(t.parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(t.parser, OnText);
    XML_SetEntityDeclHandler(t.parser, OnEntity);
    XML_SetExternalEntityRefHandler(t.parser, OnExternalEntity);
    XML_SetSkippedEntityHandler(t.parser, OnSkippedEntity);
    XML_SetParamEntityParsing(t.parser, XML_PARAM_ENTITY_PARSING_NEVER);
    // XML_TRUE says that this piece is the last, so an element left open is an error and not a
    // wait for more.
    if (XML_Parse(t.parser, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) != XML_STATUS_OK) {
        // Our refusal goes first: Expat's own message would only say that the parse was aborted or
        // that an external entity failed.
        if (!t.refusal.empty()) return Place(source, t.refusedLine, t.refusedColumn) + t.refusal;
        return Place(source, XML_GetCurrentLineNumber(t.parser), XML_GetCurrentColumnNumber(t.parser) + 1) +
               XML_ErrorString(XML_GetErrorCode(t.parser));
    }
    // ReadWord takes node 0 as the root without asking.
    if (t.nodes.empty()) return source + ": the document has no element";
    return std::nullopt;
}

// ---------------------------------------------------------------------------

struct Reader {
    // Both are references: the tree and the source name must outlive the Reader, and the tree must
    // not grow any more, since ReadWord keeps pointers to its nodes.
    const Tree& tree;
    const std::string& source;
    std::string error;

    const Node& N(std::size_t k) const { return tree.nodes[k]; }
    // Returns false so that a caller can fail in one statement; the first error stays.
    bool Fail(const Node& at, const std::string& why) {
        if (error.empty()) error = Place(source, at) + why;
        return false;
    }
};

// Cuts the four characters XML counts as white space from both ends; text of nothing else gives an
// empty view. The result points into the text behind s and lives no longer than that.
std::string_view Trim(std::string_view s) {
    const std::size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string_view::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// A whole number within [lo, hi]; false when it is not one.
bool WholeNumber(std::string_view s, long long lo, long long hi, long long& out) {
    s = Trim(s);
    // from_chars takes a minus but no plus.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    long long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole of s must be used up: "12.5" and "12 3" stop early and are refused, and a value
    // too big for a long long sets ec. out is written only on success.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

// Whitespace-separated whole numbers, each within [lo, hi].
bool NumberList(std::string_view s, long long lo, long long hi, std::vector<long long>& out) {
    // Blank text is a valid list of no numbers; a caller that needs a certain count tests it.
    // After a failure out holds the numbers before the bad one.
    out.clear();
    std::size_t k = 0;
    while (true) {
        while (k < s.size() && (s[k] == ' ' || s[k] == '\t' || s[k] == '\r' || s[k] == '\n')) ++k;
        if (k == s.size()) return true;
        std::size_t e = k;
        while (e < s.size() && !(s[e] == ' ' || s[e] == '\t' || s[e] == '\r' || s[e] == '\n')) ++e;
        long long v = 0;
        if (!WholeNumber(s.substr(k, e - k), lo, hi, v)) return false;
        out.push_back(v);
        k = e;
    }
}

// Where X, Y and T stand among the values of a point, counted from 0. The defaults describe a
// document without a trace format: X, Y and no T.
struct Channels {
    std::size_t count = 2;
    std::size_t x = 0, y = 1;
    std::optional<std::size_t> t;
    double msPerUnit = 1;  // T in seconds is written in milliseconds
};

// A trace's points: X and Y as pad pixels, T as milliseconds when there is T.
// The application's writing pad, in pixels: the frame points that do not
// fit 16 bits are scaled into.
constexpr double kPadWidth = 460, kPadHeight = 220;

// xs and ys grow together; times has one entry for each point when the format has T, and stays
// empty otherwise.
struct Trace {
    std::vector<double> xs, ys;  // as the document gives them
    std::vector<double> times;
};

bool ReadChannels(Reader& r, Channels& c) {
    // The first trace format of the document is that of every trace: the
    // field's files have one, ours too.
    std::optional<std::size_t> format;
    for (std::size_t k = 0; k < r.tree.nodes.size() && !format; ++k)
        if (r.N(k).name == "traceFormat") format = k;
    if (!format) return true;  // X and Y, as InkML has it without one
    const Node& f = r.N(*format);
    // Kept apart from c, whose x and y have defaults, so that a missing channel can be told from
    // one in place 0 or 1.
    std::optional<std::size_t> x, y;
    // Counts channels of any name, because a point has a value for each: X, Y, F, T gives x 0, y 1
    // and t 3. Of two X, Y or T channels the first is taken.
    c.count = 0;
    for (std::size_t ch : f.children) {
        const Node& n = r.N(ch);
        if (n.name != "channel") continue;
        const std::string* name = n.Attr("name");
        if (!name) return r.Fail(n, "a channel without a name");
        if (*name == "X" && !x) x = c.count;
        if (*name == "Y" && !y) y = c.count;
        if (*name == "T" && !c.t) {
            c.t = c.count;
            // Missing or empty units mean milliseconds; with "s" a value of 1.25 becomes 1250.
            const std::string* units = n.Attr("units");
            if (units && *units == "s") c.msPerUnit = 1000;
            else if (units && !units->empty() && *units != "ms")
                return r.Fail(n, "T in " + *units + " is not read; it is read in ms or s");
        }
        ++c.count;
    }
    if (!x || !y) return r.Fail(f, "the trace format has no X or no Y channel");
    c.x = *x;
    c.y = *y;
    return true;
}

// One value of a trace: a decimal number, also with an exponent.
bool TraceValue(std::string_view s, double& v) {
    if (!s.empty() && s.front() == '!') s.remove_prefix(1);  // "explicit", as opposed to difference-coded
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    // from_chars does not depend on the locale, and it also accepts "inf" and "nan", which
    // isfinite turns away.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size() && std::isfinite(v);
}

// Splits the text at commas into points and at white space into values. Blank text succeeds with
// no points, and its stroke stays in the word, empty.
bool ReadTrace(Reader& r, const Node& n, const Channels& c, Trace& out) {
    const std::string_view text = n.text;
    std::size_t point = 0;
    std::size_t k = 0;
    auto fail = [&](const std::string& why) {
        return r.Fail(n, "trace, point " + std::to_string(point + 1) + ": " + why);
    };
    if (Trim(text).empty()) return true;
    // Equality is let in for a text that ends in a comma: the last round sees an empty piece and
    // breaks. After a last point without a comma k is size + 1 and the loop ends.
    while (k <= text.size()) {
        std::size_t end = text.find(',', k);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view p = text.substr(k, end - k);
        if (end == text.size() && point > 0 && Trim(p).empty()) break;  // a comma after the last point
        double x = 0, y = 0, t = 0;
        // got counts the values of unused channels too, which keeps it in step with the channel
        // positions.
        std::size_t got = 0, at = 0;
        while (at < p.size()) {
            while (at < p.size() && (p[at] == ' ' || p[at] == '\t' || p[at] == '\r' || p[at] == '\n')) ++at;
            if (at == p.size()) break;
            std::size_t e = at;
            while (e < p.size() && !(p[e] == ' ' || p[e] == '\t' || p[e] == '\r' || p[e] == '\n')) ++e;
            const std::string_view tok = p.substr(at, e - at);
            at = e;
            const std::size_t ch = got++;
            // Without T, c.t is an empty optional and differs from any number, so a third value is
            // then skipped unread.
            if (ch != c.x && ch != c.y && ch != c.t) continue;  // a channel the word has no place for
            if (tok.front() == '\'' || tok.front() == '"')
                return fail("difference-coded values (' and \") are not read");
            double v = 0;
            if (!TraceValue(tok, v)) return fail("\"" + std::string(tok.substr(0, 40)) + "\" is no number");
            (ch == c.x ? x : ch == c.y ? y : t) = v;
        }
        // The furthest channel in use must be there: with X, Y and T, "10 20" gives got 2 where 3
        // are needed. Channels after it may be missing, and surplus values are ignored.
        if (got < std::max(c.x, c.y) + 1 || (c.t && got < *c.t + 1))
            return fail(got == 0 ? "no values" : "fewer values than the trace format has channels");
        // Below 2^53, about 9e15, where doubles still hold whole numbers exactly, so ReadWord can
        // round and subtract without loss.
        if (!(std::fabs(x) < 1e15 && std::fabs(y) < 1e15)) return fail("X or Y is too large a number");
        out.xs.push_back(x);
        out.ys.push_back(y);
        if (c.t) {
            const double ms = t * c.msPerUnit;
            // Tested after the conversion, because the multiplication may overflow to infinity,
            // which fails this test as well.
            if (!(std::fabs(ms) < 1e15)) return fail("T is too large a time");
            out.times.push_back(ms);
        }
        ++point;
        k = end + 1;
    }
    return true;
}

// The annotations of a node, by type, each the first of its type.
std::map<std::string, const Node*> Notes(const Reader& r, const Node& n) {
    std::map<std::string, const Node*> out;
    for (std::size_t ch : n.children) {
        const Node& a = r.N(ch);
        if (a.name != "annotation") continue;
        const std::string* type = a.Attr("type");
        // emplace leaves an entry that is already there alone, which is what makes the first one
        // win.
        if (type) out.emplace(*type, &a);
    }
    return out;
}

// truth wins over text when both are present; null when there is neither.
const Node* TextNote(const std::map<std::string, const Node*>& notes) {
    if (auto it = notes.find("truth"); it != notes.end()) return it->second;
    if (auto it = notes.find("text"); it != notes.end()) return it->second;
    return nullptr;
}

// "4a6B" gives the bytes 74 and 107. An odd number of digits is refused and blank text gives no
// bytes. After a failure out may hold the bytes read up to then.
bool HexBytes(std::string_view s, std::vector<std::uint8_t>& out) {
    s = Trim(s);
    if (s.size() % 2) return false;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (std::size_t k = 0; k < s.size(); k += 2) {
        const int hi = digit(s[k]), lo = digit(s[k + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return true;
}

struct Character {
    const Node* group;
    std::vector<std::int32_t> strokes;  // as the views and traces of the group name them
};

// The strokes a group names: its views, its own traces and those of its groups.
bool GroupStrokes(Reader& r, const Node& g, const std::map<std::string, std::size_t>& ids,
                  const std::map<const Node*, std::size_t>& strokeOfTrace, std::vector<std::int32_t>& out) {
    // Keeps document order and repeats. ReadWord must have entered the traces in both maps, and
    // turned their values from trace numbers into stroke numbers, before the first call; at()
    // relies on that.
    for (std::size_t ch : g.children) {
        const Node& n = r.N(ch);
        if (n.name == "trace") {
            out.push_back(static_cast<std::int32_t>(strokeOfTrace.at(&n)));
        } else if (n.name == "traceGroup") {
            if (!GroupStrokes(r, n, ids, strokeOfTrace, out)) return false;
        } else if (n.name == "traceView") {
            const std::string* ref = n.Attr("traceDataRef");
            if (!ref || ref->empty()) return r.Fail(n, "a traceView without a traceDataRef");
            std::string_view id = *ref;
            // "#t3" and "t3" name the same trace.
            if (id.front() == '#') id.remove_prefix(1);
            auto it = ids.find(std::string(id));
            if (it == ids.end()) return r.Fail(n, "traceDataRef \"" + ref->substr(0, 60) + "\" refers to no trace");
            out.push_back(static_cast<std::int32_t>(it->second));
        }
    }
    return true;
}

// A missing annotation is no error: out stays empty and the caller picks what to do. One that is
// present must be a whole number in range.
bool NoteNumber(Reader& r, const std::map<std::string, const Node*>& notes, const char* type, long long lo,
                long long hi, std::optional<long long>& out) {
    auto it = notes.find(type);
    if (it == notes.end()) return true;
    long long v = 0;
    if (!WholeNumber(it->second->text, lo, hi, v))
        return r.Fail(*it->second, std::string("the ") + type + " annotation is no whole number from " +
                                       std::to_string(lo) + " to " + std::to_string(hi));
    out = v;
    return true;
}

// Returns false at the first failure, with the reason in r.error; w is then half filled and has to
// be dropped, as ReadInkml does.
bool ReadWord(Reader& r, ImportedWord& w) {
    const Node& ink = r.N(0);
    if (ink.name != "ink") return r.Fail(ink, "the document is not InkML: its root is not an ink element");
    Channels channels;
    if (!ReadChannels(r, channels)) return false;

    // Every trace is a stroke, in the order of the document.
    std::vector<const Node*> traces;
    // Keyed by the node's address, since a trace may have no id. The values are trace numbers at
    // first and stroke numbers after the renumbering below.
    std::map<const Node*, std::size_t> strokeOfTrace;
    std::map<std::string, std::size_t> ids;
    // Runs over the whole tree, so traces inside groups count as well as those directly under ink.
    for (std::size_t k = 0; k < r.tree.nodes.size(); ++k) {
        const Node& n = r.N(k);
        if (n.name != "trace") continue;
        strokeOfTrace[&n] = traces.size();
        for (const char* attr : {"xml:id", "id"})
            if (const std::string* id = n.Attr(attr)) {
                if (!ids.emplace(*id, traces.size()).second)
                    return r.Fail(n, "a second trace with the id \"" + id->substr(0, 60) + "\"");
                // One id for a trace: xml:id when it has one, else id.
                break;
            }
        traces.push_back(&n);
    }
    const auto notes = Notes(r, ink);

    // Strokes without points have no trace; ours says where they were.
    std::vector<long long> empty;
    if (auto it = notes.find("emptyStrokes"); it != notes.end()) {
        // Strictly rising and below the final count: 3 traces and 2 empty strokes make 5, so the
        // last entry may be at most 4.
        if (!NumberList(it->second->text, 0, 65534, empty) || !std::is_sorted(empty.begin(), empty.end()) ||
            std::adjacent_find(empty.begin(), empty.end()) != empty.end() ||
            (!empty.empty() && static_cast<std::size_t>(empty.back()) >= traces.size() + empty.size()))
            return r.Fail(*it->second, "the emptyStrokes annotation is not a rising list of strokes the word has");
    }
    const std::size_t strokeCount = traces.size() + empty.size();
    if (strokeCount > 65535) return r.Fail(ink, "more strokes than a word record holds (65535)");
    std::vector<std::size_t> strokeOf(traces.size());  // the stroke each trace becomes
    {
        // Merges two rising lists: a number found in empty is passed over, and the next trace gets
        // any other. With 3 traces and empty strokes 1 and 3, the traces become strokes 0, 2 and
        // 4. An unsorted or repeated entry would hold e back and let t run past strokeOf, hence
        // the check above.
        std::size_t e = 0, t = 0;
        for (std::size_t s = 0; s < strokeCount; ++s) {
            if (e < empty.size() && static_cast<std::size_t>(empty[e]) == s) ++e;
            else strokeOf[t++] = s;
        }
    }
    for (auto& [id, k] : ids) k = strokeOf[k];
    for (auto& [node, k] : strokeOfTrace) k = strokeOf[k];

    WordRecord& rec = w.record;
    // Creates the empty strokes too; only those with a trace are filled below.
    rec.strokes.assign(strokeCount, {});
    // The times of the whole word in one list: entry j belongs to point j counted through the
    // strokes, which is how marks count points.
    std::vector<double> times;
    std::vector<Trace> read(traces.size());
    std::size_t points = 0;
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (std::size_t t = 0; t < traces.size(); ++t) {
        Trace& tr = read[t];
        if (!ReadTrace(r, *traces[t], channels, tr)) return false;
        points += tr.xs.size();
        // This limit also makes the later casts of point numbers to 16 bits lossless.
        if (points > 65535) return r.Fail(*traces[t], "more points than a word record holds (65535)");
        for (std::size_t j = 0; j < tr.xs.size(); ++j) {
            // The rounded values decide, since they are what gets stored: -0.4 becomes 0 and fits.
            minX = std::min(minX, std::round(tr.xs[j]));
            maxX = std::max(maxX, std::round(tr.xs[j]));
            minY = std::min(minY, std::round(tr.ys[j]));
            maxY = std::max(maxY, std::round(tr.ys[j]));
        }
        times.insert(times.end(), tr.times.begin(), tr.times.end());
    }
    // Points as they are while they fit 16 bits; else the word moved and
    // scaled, its shape kept, into the frame of the application's pad.
    const bool fits = points == 0 || (minX >= 0 && maxX <= 65535 && minY >= 0 && maxY <= 65535);
    // One factor for both axes. A span of 100000 by 50000 gives min(459 / 100000, 219 / 50000) =
    // 0.00438, so the word becomes 438 by 219. The floor of 1 avoids dividing by zero for a dot or
    // a level or upright line. The factor can be above 1, when a small word has a negative
    // coordinate.
    const double scale = fits ? 1.0
                              : std::min((kPadWidth - 1) / std::max(1.0, maxX - minX),
                                         (kPadHeight - 1) / std::max(1.0, maxY - minY));
    w.scaled = !fits;
    for (std::size_t t = 0; t < read.size(); ++t) {
        std::vector<Point16>& stroke = rec.strokes[strokeOf[t]];
        stroke.reserve(read[t].xs.size());
        for (std::size_t j = 0; j < read[t].xs.size(); ++j) {
            // Moves the rounded value, not the raw one: minX was taken from rounded values, so the
            // difference cannot be negative before the cast to unsigned.
            const double x = fits ? std::round(read[t].xs[j]) : std::round((std::round(read[t].xs[j]) - minX) * scale);
            const double y = fits ? std::round(read[t].ys[j]) : std::round((std::round(read[t].ys[j]) - minY) * scale);
            stroke.push_back(Point16{static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)});
        }
    }

    // The text: our bytes, else the truth (or text) in GBK, else the characters' truths.
    std::vector<Character> characters;
    const Node* wrapper = nullptr;
    // Only groups directly under ink are looked at. One that holds groups, or whose truth is
    // "Segmentation", is a wrapper and its child groups are the characters; any other is a
    // character itself.
    for (std::size_t ch : ink.children) {
        const Node& g = r.N(ch);
        if (g.name != "traceGroup") continue;
        const auto gNotes = Notes(r, g);
        const Node* truth = TextNote(gNotes);
        bool wraps = truth && Trim(truth->text) == "Segmentation";
        for (std::size_t c : g.children) wraps = wraps || r.N(c).name == "traceGroup";
        if (wraps) {
            // The first wrapper is the one asked for the characters annotation later.
            if (!wrapper) wrapper = &g;
            for (std::size_t c : g.children)
                if (r.N(c).name == "traceGroup") characters.push_back({&r.N(c), {}});
        } else {
            characters.push_back({&g, {}});
        }
    }
    for (Character& c : characters)
        if (!GroupStrokes(r, *c.group, ids, strokeOfTrace, c.strokes)) return false;

    if (auto it = notes.find("content"); it != notes.end()) {
        // The bytes are taken as they are, without a check that they are GBK, and there may be
        // none. Truth and text are not looked at when this annotation is present.
        if (!HexBytes(it->second->text, rec.content) || rec.content.size() > 255)
            return r.Fail(*it->second, "the content annotation is not the hex digits of at most 255 bytes");
    } else {
        std::string utf8;
        const Node* at = TextNote(notes);
        if (at) {
            utf8 = std::string(Trim(at->text));
        } else {
            // Groups without a truth or text add nothing. No single node holds the joined text, so
            // a failure below points at the root.
            for (const Character& c : characters)
                if (const Node* t = TextNote(Notes(r, *c.group))) utf8 += Trim(t->text);
            at = &ink;
        }
        if (utf8.empty()) return r.Fail(ink, "the document gives no text (no truth or text annotation)");
        std::string gbk;
        if (!GbkCodec::FromUtf8(utf8, gbk))
            return r.Fail(*at, "the text \"" + utf8.substr(0, 60) + "\" has a character GBK has no code for");
        if (gbk.size() > 255) return r.Fail(*at, "the text is longer than a word record holds (255 bytes)");
        rec.content.assign(gbk.begin(), gbk.end());
    }

    std::optional<long long> pointCount, osw, idx, state;
    if (!NoteNumber(r, notes, "pointCount", 0, 65535, pointCount) ||
        !NoteNumber(r, notes, "oswNumber", std::numeric_limits<std::int32_t>::min(),
                    std::numeric_limits<std::int32_t>::max(), osw) ||
        !NoteNumber(r, notes, "idxNumber", std::numeric_limits<std::int32_t>::min(),
                    std::numeric_limits<std::int32_t>::max(), idx) ||
        !NoteNumber(r, notes, "state", 0, 255, state))
        return false;
    // The declared count wins over the number of points read; the two are not compared.
    rec.pointCount = pointCount ? static_cast<std::uint16_t>(*pointCount) : static_cast<std::uint16_t>(points);
    if (osw) w.oswNumber = static_cast<std::int32_t>(*osw);
    if (idx) w.idxNumber = static_cast<std::int32_t>(*idx);
    if (state) w.state = static_cast<std::uint8_t>(*state);

    // The marks: ours exactly; else one where time moves on; else a fixed pace.
    if (auto it = notes.find("marks"); it != notes.end()) {
        std::string_view s = it->second->text;
        // "0 0, 5 120" puts a mark at point 0 with no delay and one at point 5 with 120 ms. Blank
        // text gives no marks, even if the traces have times, and a comma at the end is accepted.
        while (!Trim(s).empty()) {
            const std::size_t comma = s.find(',');
            std::vector<long long> pair;
            if (!NumberList(s.substr(0, comma), 0, std::numeric_limits<std::uint32_t>::max(), pair) ||
                pair.size() != 2 || pair[0] > 65535)
                return r.Fail(*it->second, "mark " + std::to_string(rec.markPointIndex.size() + 1) +
                                               " is not a point (to 65535) and a delay in ms (to 4294967295)");
            rec.markPointIndex.push_back(static_cast<std::uint16_t>(pair[0]));
            rec.markDelayMs.push_back(static_cast<std::uint32_t>(pair[1]));
            if (comma == std::string_view::npos) break;
            s.remove_prefix(comma + 1);
        }
        if (rec.markPointIndex.size() > 65535) return r.Fail(*it->second, "more marks than a word record holds");
    } else if (channels.t) {
        long long now = 0;
        // Times 0, 10, 10, 25 give marks at points 0, 1 and 3 with delays 0, 10 and 15. now is the
        // time of the last mark, not of the last point, so after a step back no mark is made until
        // the time passes it again.
        for (std::size_t j = 0; j < times.size(); ++j) {
            const long long t = std::llround(times[j]);
            if (j > 0 && t <= now) continue;  // the same time, or one going back: no mark
            // The first mark waits for nothing, whatever time the document starts from.
            const long long delay = j == 0 ? 0 : t - now;
            if (delay > std::numeric_limits<std::uint32_t>::max())
                return r.Fail(ink, "point " + std::to_string(j + 1) + " comes more than 49 days after the one before");
            rec.markPointIndex.push_back(static_cast<std::uint16_t>(j));
            rec.markDelayMs.push_back(static_cast<std::uint32_t>(delay));
            now = t;
        }
    } else {
        // Three points get delays of 0, 10 and 10 ms.
        for (std::size_t j = 0; j < points; ++j) {
            rec.markPointIndex.push_back(static_cast<std::uint16_t>(j));
            rec.markDelayMs.push_back(j == 0 ? 0 : kPacedDelayMs);
        }
        w.pacedTimes = true;
    }

    // The boxes: a word is segmented when it has character groups, or ours says so.
    std::optional<long long> declared;
    // Only a wrapper can declare a count; flat groups are taken as they come.
    if (wrapper && !NoteNumber(r, Notes(r, *wrapper), "characters", 0, 1 << 20, declared)) return false;
    if (declared && static_cast<std::size_t>(*declared) != characters.size())
        return r.Fail(*wrapper, "the characters annotation says " + std::to_string(*declared) + " but " +
                                    std::to_string(characters.size()) + " character groups follow");
    // A declared 0 goes on and leaves boxes present but empty: segmented, with no characters. With
    // neither groups nor a count, boxes stays unset.
    if (characters.empty() && !declared) return true;

    std::unique_ptr<CurrentWord> word;  // for the one rule of a box, when a group has none
    SgmWord& boxes = w.boxes.emplace();
    for (std::size_t k = 0; k < characters.size(); ++k) {
        const Character& c = characters[k];
        const auto gNotes = Notes(r, *c.group);
        SgmCharacter& out = boxes.characters.emplace_back();
        std::optional<long long> index;
        if (!NoteNumber(r, gNotes, "index", std::numeric_limits<std::int32_t>::min(),
                        std::numeric_limits<std::int32_t>::max(), index))
            return false;
        out.index = index ? static_cast<std::int32_t>(*index) : static_cast<std::int32_t>(k);
        // The annotation goes before the views because it can hold what they cannot, such as
        // strokes without a trace. Its numbers must fit 32 bits but are not checked against the
        // strokes of the word.
        if (auto it = gNotes.find("strokes"); it != gNotes.end()) {
            std::vector<long long> list;
            if (!NumberList(it->second->text, std::numeric_limits<std::int32_t>::min(),
                            std::numeric_limits<std::int32_t>::max(), list))
                return r.Fail(*it->second, "the strokes annotation is not a list of whole numbers");
            out.strokes.assign(list.begin(), list.end());
        } else {
            out.strokes = c.strokes;
        }
        if (auto it = gNotes.find("box"); it != gNotes.end()) {
            const Node& b = *it->second;
            std::int32_t* sides[] = {&out.left, &out.top, &out.right, &out.bottom};
            const char* names[] = {"left", "top", "right", "bottom"};
            // A box annotation needs its four sides; one missing fails the document and does not
            // fall back to a fitted box.
            for (int s = 0; s < 4; ++s) {
                const std::string* v = b.Attr(names[s]);
                long long n = 0;
                if (!v || !WholeNumber(*v, std::numeric_limits<std::int32_t>::min(),
                                       std::numeric_limits<std::int32_t>::max(), n))
                    return r.Fail(b, std::string("the box has no whole number for ") + names[s]);
                *sides[s] = static_cast<std::int32_t>(n);
            }
        } else {
            // Built for the first group without a box and reused for later ones. Strokes and
            // points beyond the limits of CurrentWord are left out of this copy, and so out of the
            // fitted box, while the record keeps them.
            if (!word) {
                word = std::make_unique<CurrentWord>();
                word->strokeCount = static_cast<std::uint16_t>(std::min<std::size_t>(rec.strokes.size(), kMaxStrokes));
                for (int s = 0; s < word->strokeCount; ++s) {
                    const auto& pts = rec.strokes[static_cast<std::size_t>(s)];
                    const std::size_t n = std::min<std::size_t>(pts.size(), kMaxStrokePoints);
                    word->strokes[s].pointCount = static_cast<std::uint16_t>(n);
                    std::copy_n(pts.begin(), n, word->strokes[s].points);
                }
            }
            // Works from out.strokes, so the strokes have to be settled before the box.
            const CRect box = BoxOfStrokes(*word, out.strokes);
            out.left = box.left, out.top = box.top, out.right = box.right, out.bottom = box.bottom;
        }
    }
    return true;
}

}  // namespace

// Yields at most one word: the document as a whole is the word, so sample stays 0.
std::optional<std::string> ReadInkml(std::string_view bytes, const std::string& source, std::vector<ImportedWord>& out) {
    Tree tree;
    if (auto error = Parse(bytes, source, tree)) return error;
    Reader r{tree, source, {}};
    ImportedWord w;
    w.source = source;
    if (!ReadWord(r, w)) return r.error;
    out.push_back(std::move(w));
    return std::nullopt;
}

}  // namespace virko
