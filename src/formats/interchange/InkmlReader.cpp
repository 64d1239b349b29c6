/*
 * Turns an InkML document into one or more words with text, strokes, points, timing marks and
 * boxes. ReadInkml drives it: expat's callbacks flatten the elements into a Tree in document
 * order, ReadInk decodes each trace in the format its context gives, and then either ReadWord
 * makes one word of the whole document or ReadGroupWords makes one of each labelled group. Later
 * steps hold pointers and indices into the tree, so it must not change once Parse has returned. A
 * failure is recorded with its place and passed up as false, and the caller's list grows only
 * after everything has succeeded.
 */
#include "InkmlReader.h"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <set>
#include <limits>
#include <cctype>
#include <map>
#include <memory>

#include "formats/BoxOfStrokes.h"
#include "formats/GbkCodec.h"

namespace virko {

namespace {

// A word's document is a few kilobytes; these only stop what no writer of ink makes.
constexpr std::size_t kMaxDocumentBytes = 256u << 20;
// WordGroups calls itself once per nested traceGroup, so this limit also bounds how deep its
// recursion goes.
constexpr int kMaxDepth = 64;
// References lead from context to context at most this deep (a loop stops there).
constexpr int kMaxReferenceDepth = 16;
// The pace of the marks made for ink without times, as a pad of 100 points a second.
constexpr std::uint32_t kPacedDelayMs = 10;

constexpr std::string_view kInkNs = "http://www.w3.org/2003/InkML";
constexpr std::string_view kXmlNs = "http://www.w3.org/XML/1998/namespace";

// Parent and children are indices into Tree::nodes rather than pointers, because that vector may
// move its elements while the parse still adds to it.
struct Node {
    std::string name;  // local name; elements of other namespaces are kept under "" so nothing matches them
    std::vector<std::pair<std::string, std::string>> attrs;  // "id", "xml:id", "left", ...
    std::string text;
    std::vector<std::size_t> children;
    std::size_t parent = SIZE_MAX;  // none: the root
    unsigned long line = 0, column = 0;

    // Null means the attribute is absent; an attribute with an empty value gives a pointer to an
    // empty string, so callers that care test both.
    const std::string* Attr(std::string_view n) const {
        for (const auto& [k, v] : attrs)
            if (k == n) return &v;
        return nullptr;
    }
};

// Nodes stand in document order, so a parent comes before its children and node 0 is the root. The
// stack `open` holds the indices of the elements not yet closed, the innermost last.
struct Tree {
    std::vector<Node> nodes;
    std::vector<std::size_t> open;
    std::string refusal;  // why the parse was stopped by us, and where
    unsigned long refusedLine = 0, refusedColumn = 0;
    XML_Parser parser = nullptr;
};

// The first reason is kept, because expat may still make some callbacks after a stop and a later
// reason must not hide the one that caused it.
void Refuse(Tree& t, std::string why) {
    if (!t.refusal.empty()) return;
    t.refusal = std::move(why);
    // Where the handler was called from: the parser stops past it.
    t.refusedLine = XML_GetCurrentLineNumber(t.parser);
    // Expat counts lines from 1 but columns from 0, hence the added 1 here and wherever else a
    // column is taken.
    t.refusedColumn = XML_GetCurrentColumnNumber(t.parser) + 1;
}

// XML_FALSE makes the stop final: XML_Parse then returns an error, and Parse reports the refusal
// instead of expat's general text about an aborted parse.
void Stop(Tree& t, std::string why) {
    Refuse(t, std::move(why));
    XML_StopParser(t.parser, XML_FALSE);
}

// Names come as "URI local" (the separator is a space, which no name holds).
std::pair<std::string_view, std::string_view> Split(const char* name) {
    const std::string_view n(name);
    const std::size_t sp = n.find(' ');
    // An attribute without a prefix belongs to no namespace, so it comes without a separator and
    // gets an empty URI here. Elements of a document that declares no namespace come the same way.
    if (sp == std::string_view::npos) return {{}, n};
    return {n.substr(0, sp), n.substr(sp + 1)};
}

void XMLCALL OnStart(void* data, const char* name, const char** attrs) {
    auto& t = *static_cast<Tree*>(data);
    // The stack holds the ancestors of the new element, so 64 nested elements pass and the 65th is
    // refused.
    if (static_cast<int>(t.open.size()) >= kMaxDepth) {
        Stop(t, "elements are nested more than " + std::to_string(kMaxDepth) + " deep");
        return;
    }
    Node n;
    const auto [ns, local] = Split(name);
    // Elements without a namespace count as InkML. One from a foreign namespace still gets a node,
    // with an empty name, so that the stack and the parent links stay right for what is inside it.
    if (ns.empty() || ns == kInkNs) n.name = local;
    n.line = XML_GetCurrentLineNumber(t.parser);
    n.column = XML_GetCurrentColumnNumber(t.parser) + 1;
    // Expat passes names and values in turn, ended by a null. Attributes of other namespaces are
    // dropped, while those of the XML namespace keep an "xml:" prefix, which lets ReadInkml tell
    // xml:id from a plain id.
    for (int k = 0; attrs[k]; k += 2) {
        const auto [ans, alocal] = Split(attrs[k]);
        if (ans.empty())
            n.attrs.emplace_back(std::string(alocal), attrs[k + 1]);
        else if (ans == kXmlNs)
            n.attrs.emplace_back("xml:" + std::string(alocal), attrs[k + 1]);
    }
    // The index is taken before the push, when the size still equals the position the new node
    // will have.
    const std::size_t at = t.nodes.size();
    if (!t.open.empty()) {
        t.nodes[t.open.back()].children.push_back(at);
        n.parent = t.open.back();
    }
    t.nodes.push_back(std::move(n));
    t.open.push_back(at);
}

void XMLCALL OnEnd(void* data, const char*) {
    auto& t = *static_cast<Tree*>(data);
    if (!t.open.empty()) t.open.pop_back();
}

// Expat may hand over one run of text in several calls, so the pieces are appended. Text before
// and after a child element ends up joined in the parent's string.
void XMLCALL OnText(void* data, const char* s, int len) {
    auto& t = *static_cast<Tree*>(data);
    if (!t.open.empty()) t.nodes[t.open.back()].text.append(s, static_cast<std::size_t>(len));
}

// Entities are where a document makes itself bigger than its bytes (or
// reaches for other files): no ink needs one, so none is declared here.
void XMLCALL OnEntity(void* data, const char* name, int, const char*, int, const char*, const char*, const char*,
                      const char*) {
    Stop(*static_cast<Tree*>(data), std::string("the document declares an entity (") + name +
                                        "); entity declarations are refused");
}

// Expat calls this for a reference it passes over instead of expanding. Going on would silently
// lose that part of the text, so the parse is stopped.
void XMLCALL OnSkippedEntity(void* data, const char* name, int) {
    Stop(*static_cast<Tree*>(data), std::string("the document refers to an entity it does not declare (") + name + ")");
}

// The error status makes expat end the parse itself, so noting the reason is enough and no stop is
// requested here.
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
    // Besides bounding memory, this limit keeps the cast to int in the XML_Parse call below in
    // range: 256 << 20 is 268435456, well under what a 32-bit int holds.
    if (bytes.size() > kMaxDocumentBytes)
        return source + ": " + std::to_string(bytes.size()) + " bytes is more than an InkML document of words may have (" +
               std::to_string(kMaxDocumentBytes) + ")";
    // The parser is freed on each way out of this function, so t.parser must not be used after it
    // returns. The space given here is the separator that Split looks for.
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
    // The whole document goes in as one final piece, so a document that ends too early is reported
    // as an error rather than waited for.
    if (XML_Parse(t.parser, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) != XML_STATUS_OK) {
        if (!t.refusal.empty()) return Place(source, t.refusedLine, t.refusedColumn) + t.refusal;
        return Place(source, XML_GetCurrentLineNumber(t.parser), XML_GetCurrentColumnNumber(t.parser) + 1) +
               XML_ErrorString(XML_GetErrorCode(t.parser));
    }
    // Callers take node 0 as the root without checking, so a tree without nodes must not get past
    // here.
    if (t.nodes.empty()) return source + ": the document has no element";
    return std::nullopt;
}

// Holds references to the tree, the source name and the options, so it must not outlive them. Its
// error string is what ReadInkml returns when a step answers false.
struct Reader {
    const Tree& tree;
    const std::string& source;
    const InkmlReadOptions& options;
    std::string error;
    std::map<std::string, std::size_t> byId;  // every element with an xml:id or id, the first of each

    const Node& N(std::size_t k) const { return tree.nodes[k]; }
    std::size_t Index(const Node& n) const { return static_cast<std::size_t>(&n - tree.nodes.data()); }
    // Returns false in each case, so a caller can write "return r.Fail(...)". The first error
    // stays, since it is the one nearest to the cause.
    bool Fail(const Node& at, const std::string& why) {
        if (error.empty()) error = Place(source, at) + why;
        return false;
    }
    // The element a reference ("#id" or "id") names, of the name given.
    const Node* Ref(const std::string* ref, std::string_view name) const {
        // Null covers a missing or empty reference, an unknown id and an id that belongs to an
        // element of another name; the caller decides which of these is an error.
        if (!ref || ref->empty()) return nullptr;
        std::string_view id = *ref;
        // Just a leading "#" is removed. A reference such as "other.inkml#t1" is looked up as it
        // stands and no other file is opened for it.
        if (id.front() == '#') id.remove_prefix(1);
        const auto it = byId.find(std::string(id));
        if (it == byId.end() || N(it->second).name != name) return nullptr;
        return &N(it->second);
    }
};

// The result is a view into the argument, so it lives no longer than the string it came from. Text
// that is all whitespace gives an empty view.
std::string_view Trim(std::string_view s) {
    const std::size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string_view::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A whole number within [lo, hi]; false when it is not one.
bool WholeNumber(std::string_view s, long long lo, long long hi, long long& out) {
    s = Trim(s);
    // std::from_chars takes no leading plus sign, so it is removed first. The check that parsing
    // reached the end then refuses text such as "12px", and `out` is written on success alone.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    long long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

// Whitespace-separated whole numbers, each within [lo, hi].
bool NumberList(std::string_view s, long long lo, long long hi, std::vector<long long>& out) {
    // Blank text is a valid, empty list. When a number fails, `out` still holds those before it,
    // so its contents mean nothing after false.
    out.clear();
    std::size_t k = 0;
    while (true) {
        while (k < s.size() && IsSpace(s[k])) ++k;
        if (k == s.size()) return true;
        std::size_t e = k;
        while (e < s.size() && !IsSpace(s[e])) ++e;
        long long v = 0;
        if (!WholeNumber(s.substr(k, e - k), lo, hi, v)) return false;
        out.push_back(v);
        k = e;
    }
}

bool Decimal(std::string_view s, double& v) {
    s = Trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // std::from_chars also accepts "inf" and "nan", which the finiteness test refuses. The value
    // may have been written although the result is false, as for "12px", so callers must look at
    // the result first.
    return !s.empty() && ec == std::errc() && end == s.data() + s.size() && std::isfinite(v);
}

// ---------------------------------------------------------------------------
// Trace formats.

struct Channel {
    std::string name;
    // An intermittent channel may be missing from the end of a point; a regular one may be missing
    // only when it has a default.
    bool intermittent = false;
    std::optional<double> fallback;  // the channel's default, for a point that leaves it out
    double factor = 1;               // to millimetres (X, Y) or milliseconds (T)
    bool physical = false;           // X or Y in a unit of length (or at a known resolution)
};

// The positions x, y and t point into `channels` as finally ordered. `regular` counts the leading
// channels that a point has to fill, from its own values or from defaults.
struct Format {
    std::vector<Channel> channels;  // regular ones first, as InkML orders them
    std::optional<std::size_t> x, y, t;
    std::size_t regular = 0;
};

// Millimetres a unit of length, or nothing for a unit that is none.
std::optional<double> LengthUnit(std::string_view u) {
    if (u == "mm") return 1.0;
    if (u == "cm") return 10.0;
    if (u == "m") return 1000.0;
    if (u == "in") return 25.4;
    if (u == "pt") return 25.4 / 72;
    if (u == "pc") return 25.4 / 6;
    if (u == "himetric") return 0.01;
    return std::nullopt;
}

// The resolution an inkSource gives a channel ("1/cm", "1/mm", "1/in"), as millimetres a unit.
std::optional<double> Resolution(const Reader& r, const Node* source, const std::string& channel) {
    // A resolution is in units per length, so the length of one unit is its inverse: a value of
    // 1000 in "1/cm" gives 10 / 1000 = 0.01 mm a unit. Properties that are incomplete, not above
    // zero or in another unit are passed over, and the search goes on to the next.
    if (!source) return std::nullopt;
    for (std::size_t c : source->children) {
        const Node& props = r.N(c);
        if (props.name != "channelProperties") continue;
        for (std::size_t p : props.children) {
            const Node& n = r.N(p);
            const std::string *ch = n.Attr("channel"), *name = n.Attr("name"), *value = n.Attr("value"),
                              *units = n.Attr("units");
            double v = 0;
            if (n.name != "channelProperty" || !ch || *ch != channel || !name || *name != "resolution" || !value ||
                !Decimal(*value, v) || !(v > 0) || !units || units->size() < 3 || units->compare(0, 2, "1/") != 0)
                continue;
            if (const auto mm = LengthUnit(std::string_view(*units).substr(2))) return *mm / v;
        }
    }
    return std::nullopt;
}

// Collects the channels in document order, moves the regular ones to the front, and then settles
// the positions of X, Y and T. The positions noted while collecting do not survive, because the
// reordering can change them.
bool ReadFormat(Reader& r, const Node& f, const Node* inkSource, Format& out) {
    out = {};
    auto add = [&](const Node& n, bool intermittent) {
        const std::string* name = n.Attr("name");
        if (!name) return r.Fail(n, "a channel without a name");
        Channel c;
        c.name = *name;
        c.intermittent = intermittent;
        if (const std::string* d = n.Attr("default")) {
            double v = 0;
            // A default that is no number counts as none, so a point that leaves the channel out
            // fails later in ReadTrace.
            if (Decimal(*d, v)) c.fallback = v;
        }
        const std::string* units = n.Attr("units");
        const std::size_t at = out.channels.size();
        if (c.name == "X" || c.name == "Y") {
            std::optional<double> mm = units ? LengthUnit(*units) : std::nullopt;
            // The unit on the channel itself comes first; the resolution from the ink source is
            // used when that unit is missing or is no length.
            if (!mm) mm = Resolution(r, inkSource, c.name);
            c.physical = mm.has_value();
            c.factor = mm.value_or(1.0);
            (c.name == "X" ? out.x : out.y) = (c.name == "X" ? out.x : out.y).value_or(at);
        } else if (c.name == "T") {
            // The factor brings T to milliseconds: 1.5 in "s" becomes 1500. T without a unit is
            // taken as milliseconds already.
            if (units && *units == "s") c.factor = 1000;
            else if (units && *units == "us") c.factor = 0.001;
            else if (units && !units->empty() && *units != "ms")
                return r.Fail(n, "T in " + *units + " is not read; it is read in ms, s or us");
            if (!out.t) out.t = at;
        }
        out.channels.push_back(std::move(c));
        return true;
    };
    for (std::size_t ch : f.children) {
        const Node& n = r.N(ch);
        if (n.name == "channel" && !add(n, false)) return false;
        if (n.name == "regularChannels" || n.name == "intermittentChannels")
            for (std::size_t k : n.children)
                if (r.N(k).name == "channel" && !add(r.N(k), n.name == "intermittentChannels")) return false;
    }
    // ReadTrace assigns values to channels by their place in the point, regular ones first, so the
    // list must have that order. The partition is stable because the order within each kind
    // matters as well.
    std::stable_partition(out.channels.begin(), out.channels.end(), [](const Channel& c) { return !c.intermittent; });
    // Found again after the move: with an intermittent channel listed before X and Y, X goes from
    // position 1 to 0. Of two channels with the same name, the first in the new order counts.
    out.x = out.y = out.t = std::nullopt;
    for (std::size_t k = 0; k < out.channels.size(); ++k) {
        const std::string& n = out.channels[k].name;
        if (n == "X" && !out.x) out.x = k;
        if (n == "Y" && !out.y) out.y = k;
        if (n == "T" && !out.t) out.t = k;
        out.regular += !out.channels[k].intermittent;
    }
    if (!out.x || !out.y) return r.Fail(f, "the trace format has no X or no Y channel");
    // Lengths only when both have one: else both as the device gives them.
    if (!(out.channels[*out.x].physical && out.channels[*out.y].physical))
        out.channels[*out.x].factor = out.channels[*out.y].factor = 1;
    return true;
}

// Used when the document has no trace format at all: two regular channels, coordinates as written,
// and no T, so such ink gets its marks at the fixed pace.
Format DefaultFormat() {
    Format f;
    f.channels.resize(2);
    f.channels[0].name = "X";
    f.channels[1].name = "Y";
    f.x = 0, f.y = 1, f.regular = 2;
    return f;
}

// The trace format and ink source of an inkSource element.
const Node* FormatOfSource(const Reader& r, const Node& source) {
    for (std::size_t c : source.children)
        if (r.N(c).name == "traceFormat") return &r.N(c);
    return nullptr;
}

// A context's trace format and ink source: its own, those it refers to, its inkSource's, its parent context's.
bool ResolveContext(const Reader& r, const Node& ctx, const Node*& format, const Node*& source, int depth = 0) {
    // `format` and `source` are both input and output: what is already set is never replaced, so
    // the nearest context wins. A chain that is too long or loops gives false, and whatever was
    // found up to there stays set.
    if (depth > kMaxReferenceDepth) return false;
    for (std::size_t c : ctx.children) {
        const Node& n = r.N(c);
        if (n.name == "traceFormat" && !format) format = &n;
        if (n.name == "inkSource" && !source) source = &n;
    }
    if (!format) format = r.Ref(ctx.Attr("traceFormatRef"), "traceFormat");
    if (!source) source = r.Ref(ctx.Attr("inkSourceRef"), "inkSource");
    // The ink source is settled before this line, because it may be the one that carries the
    // format.
    if (!format && source) format = FormatOfSource(r, *source);
    if ((!format || !source))
        if (const Node* parent = r.Ref(ctx.Attr("contextRef"), "context"))
            return ResolveContext(r, *parent, format, source, depth + 1);
    return true;
}

// ---------------------------------------------------------------------------
// Traces.

struct Trace {
    std::vector<double> xs, ys;  // in the format's units (millimetres where it gives lengths)
    // Either empty or as long as xs. The callers compare the two lengths to learn whether the ink
    // has times.
    std::vector<double> times;   // ms, when there is T
};

// One channel's coding as the trace goes: explicit, or its first or second differences.
struct ChannelState {
    // A coding prefix stays in force for its channel until another prefix replaces it, across the
    // points of one trace. Each trace starts explicit.
    char mode = '!';
    double value = 0, velocity = 0, acceleration = 0;
};

// Walks the text once, with `got` counting the values of the current point and `state` carrying
// each channel's coding from point to point. For X and Y, "10 20, '5 '3, 1 1" gives (10, 20), (15,
// 23) and (16, 24): the quote makes 5 and 3 differences, and the 1s that follow are still read as
// differences.
bool ReadTrace(Reader& r, const Node& n, const Format& f, Trace& out, bool& extraValues) {
    const std::string_view s = n.text;
    std::vector<ChannelState> state(f.channels.size());
    std::vector<double> values(f.channels.size());
    std::size_t point = 0, k = 0, got = 0;
    auto fail = [&](const std::string& why) {
        return r.Fail(n, "trace, point " + std::to_string(point + 1) + ": " + why);
    };
    auto endPoint = [&]() {
        // Values fill the channels from the front, so the missing ones are the last. Regular
        // channels among them take their defaults, or the point fails; intermittent ones may
        // simply be absent.
        if (got < f.regular) {
            for (std::size_t c = got; c < f.regular; ++c) {
                if (!f.channels[c].fallback)
                    return fail(got == 0 ? "no values" : "fewer values than the trace format has channels");
                values[c] = *f.channels[c].fallback;
            }
        }
        const double x = values[*f.x] * f.channels[*f.x].factor, y = values[*f.y] * f.channels[*f.y].factor;
        // Written as a negated comparison so that a NaN fails as well. The limit also keeps later
        // conversions to long long within range, since 1e15 is far below the largest such value.
        if (!(std::fabs(x) < 1e15 && std::fabs(y) < 1e15)) return fail("X or Y is too large a number");
        out.xs.push_back(x);
        out.ys.push_back(y);
        if (f.t) {
            const double ms = values[*f.t] * f.channels[*f.t].factor;
            if (!(std::fabs(ms) < 1e15)) return fail("T is too large a time");
            out.times.push_back(ms);
        }
        ++point;
        got = 0;
        return true;
    };
    // A trace without text is valid and has no points. Without this line it would reach the end of
    // the function with no point made and be refused.
    if (Trim(s).empty()) return true;
    bool pending = false;  // values read since the last comma
    while (k < s.size()) {
        const char c = s[k];
        if (IsSpace(c)) {
            ++k;
            continue;
        }
        if (c == ',') {
            if (!endPoint()) return false;
            pending = false;
            ++k;
            continue;
        }
        // One value: a coding prefix, then a number, '*', '?', T, F or #hex.
        char mode = 0;
        if (c == '!' || c == '\'' || c == '"') {
            mode = c;
            ++k;
            while (k < s.size() && IsSpace(s[k])) ++k;
        }
        const std::size_t begin = k;
        enum { Number, Repeat, Unknown, Boolean, Hex } kind = Number;
        double v = 0;
        // T and F are boolean values here, not channel names. They are consumed as single
        // characters, so the next value may follow without a space.
        if (k < s.size() && (s[k] == '*' || s[k] == '?' || s[k] == 'T' || s[k] == 'F')) {
            kind = s[k] == '*' ? Repeat : s[k] == '?' ? Unknown : Boolean;
            ++k;
        } else if (k < s.size() && s[k] == '#') {
            kind = Hex;
            ++k;
            unsigned long long h = 0;
            const std::size_t digits = k;
            // Fifteen hex digits are 60 bits, which fit the unsigned 64-bit value. OR-ing 0x20
            // folds capital letters to small ones, so "#1F" gives 1 * 16 + 15 = 31.
            while (k < s.size() && std::isxdigit(static_cast<unsigned char>(s[k])) && k - digits < 15) {
                const char d = s[k++];
                h = h * 16 + static_cast<unsigned>(d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10);
            }
            if (k == digits) return fail("\"#\" without hex digits");
            v = static_cast<double>(h);
        } else {
            // A number ends where the next could not go on it: "3-5" is two.
            std::size_t e = k;
            if (e < s.size() && (s[e] == '-' || s[e] == '+')) ++e;
            bool digits = false, dot = false;
            // A sign is accepted at the start alone, and a second dot ends the number, so "1.2.3"
            // is read as 1.2 and .3.
            while (e < s.size() && (std::isdigit(static_cast<unsigned char>(s[e])) || (s[e] == '.' && !dot))) {
                dot = dot || s[e] == '.';
                digits = digits || s[e] != '.';
                ++e;
            }
            if (digits && e < s.size() && (s[e] == 'e' || s[e] == 'E')) {
                std::size_t x = e + 1;
                if (x < s.size() && (s[x] == '-' || s[x] == '+')) ++x;
                // The exponent belongs to the number only when a digit follows it. In "2e" the
                // number is 2, and the "e" is then refused as the start of the next value.
                if (x < s.size() && std::isdigit(static_cast<unsigned char>(s[x]))) {
                    while (x < s.size() && std::isdigit(static_cast<unsigned char>(s[x]))) ++x;
                    e = x;
                }
            }
            if (!digits || !Decimal(s.substr(k, e - k), v)) {
                std::size_t w = k;
                while (w < s.size() && !IsSpace(s[w]) && s[w] != ',') ++w;
                return fail("\"" + std::string(s.substr(begin, std::min<std::size_t>(w - begin, 40))) +
                            "\" is no number");
            }
            k = e;
        }
        pending = true;
        // Values are matched to channels by their place in the point, so the count goes up even
        // for those that are skipped or unknown.
        const std::size_t ch = got++;
        if (ch >= f.channels.size()) {
            extraValues = true;  // beyond the format: the word has no place for it
            continue;
        }
        // When the format has no T, f.t is empty and compares unequal to each position, so no
        // separate test is needed.
        const bool kept = ch == *f.x || ch == *f.y || ch == f.t;
        if (kept && kind == Boolean) return fail("a boolean value for " + f.channels[ch].name);
        ChannelState& st = state[ch];
        if (mode) st.mode = mode;
        if (kind == Boolean || kind == Unknown) {
            values[ch] = st.value;  // no number: the last one stands
            continue;
        }
        if (kind == Repeat) {
            // In explicit mode a repeat leaves the value as it is. With differences it repeats the
            // last step, and with second differences the step grows first: value 10, velocity 2
            // and acceleration 1 give velocity 3 and value 13.
            if (st.mode == '\'') st.value += st.velocity;
            else if (st.mode == '"') st.value += (st.velocity += st.acceleration);
        } else if (st.mode == '!') {
            // Explicit values keep the velocity up to date, so that a switch to second differences
            // goes on from the real step: 10, then 14, then "1 has velocity 4 + 1 = 5 and gives
            // 19. The first point has nothing before it, hence 0.
            st.velocity = point == 0 ? 0 : v - st.value;
            st.value = v;
        } else if (st.mode == '\'') {
            st.acceleration = v - st.velocity;
            st.velocity = v;
            st.value += v;
        } else {
            st.acceleration = v;
            st.velocity += v;
            st.value += st.velocity;
        }
        if (!(std::fabs(st.value) < 1e15 && std::fabs(st.velocity) < 1e15))
            return fail(f.channels[ch].name + " is too large a number");
        values[ch] = st.value;
    }
    // The last point needs no comma after it. With a comma at the very end nothing is pending, so
    // "1 2, 3 4," gives two points and not a failed third.
    if (pending || point == 0) return endPoint();
    return true;
}

// ---------------------------------------------------------------------------
// Annotations.

// The annotations of a node, by type, each the first of its type.
std::map<std::string, const Node*> Notes(const Reader& r, const Node& n) {
    // Looks at direct children alone, so a group's annotations are not mixed with those of the
    // groups inside it. The pointers lead into the tree.
    std::map<std::string, const Node*> out;
    for (std::size_t ch : n.children) {
        const Node& a = r.N(ch);
        if (a.name != "annotation") continue;
        const std::string* type = a.Attr("type");
        if (type) out.emplace(*type, &a);
    }
    return out;
}

// True when `s` contains `part` regardless of case in `s`. `part` itself is not lowered, so it
// must be passed in small letters.
bool Lower(std::string_view s, std::string_view part) {
    std::string l(s);
    std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return l.find(part) != std::string::npos;
}

// `at` is null when no element offers a text. An element that is there but blank sets `at` and
// leaves `text` empty, and callers treat the two differently.
struct TextFound {
    const Node* at = nullptr;
    std::string text;
};

// The text a node carries: the annotation asked for, else truth, text, label,
// normalizedLabel, else an annotationXML's label (or its text, when its type names the truth).
TextFound TextOf(const Reader& r, const Node& n) {
    // The types are tried in order of preference, not in document order. The first one present
    // ends the search even when it is blank, so an empty truth annotation hides a label.
    const auto notes = Notes(r, n);
    std::vector<std::string> types;
    if (!r.options.textAnnotation.empty()) types.push_back(r.options.textAnnotation);
    for (const char* t : {"truth", "text", "label", "normalizedLabel"}) types.emplace_back(t);
    for (const std::string& t : types)
        if (auto it = notes.find(t); it != notes.end()) return {it->second, std::string(Trim(it->second->text))};
    for (std::size_t ch : n.children) {
        const Node& a = r.N(ch);
        if (a.name != "annotationXML") continue;
        const std::string* type = a.Attr("type");
        // The type asked for in the options widens what is accepted in an annotationXML: its first
        // child with text will do, whereas otherwise the child must be named label.
        const bool asked = type && !r.options.textAnnotation.empty() && *type == r.options.textAnnotation;
        for (std::size_t c : a.children)
            if (r.N(c).name == "label" || (asked && !Trim(r.N(c).text).empty()))
                return {&r.N(c), std::string(Trim(r.N(c).text))};
        if (asked || (type && Lower(*type, "truth"))) return {&a, std::string(Trim(a.text))};
    }
    return {};
}

// This text marks a group as a mere holder of character groups, so it must not be taken for the
// text of a word.
bool IsWrapperText(const TextFound& t) { return t.at && t.text == "Segmentation"; }

// The annotation types the collection keeps or reads, and the text ones.
bool KnownNote(const Reader& r, const std::string& type) {
    static const std::set<std::string> known = {
        "truth", "text", "label", "normalizedLabel", "UI", "collection", "content", "pointCount", "marks",
        "emptyStrokes", "oswNumber", "idxNumber", "state", "characters", "index", "box", "strokes"};
    return known.count(type) || type == r.options.textAnnotation;
}

// What the document says that no word keeps: annotations of other types, and
// the device its ink source names.
std::vector<std::string> DroppedNotes(const Reader& r) {
    // The set removes repeats while the vector keeps the order of first appearance. The whole
    // document is searched, not one group, so words read from the same document get the same list.
    std::set<std::string> seen;
    std::vector<std::string> out;
    auto add = [&](const std::string& s) {
        if (seen.insert(s).second) out.push_back(s);
    };
    for (const Node& n : r.tree.nodes) {
        const std::string* type = n.Attr("type");
        if (n.name == "annotation" && type && !KnownNote(r, *type)) add(type->substr(0, 60));
        if (n.name == "annotationXML" && type && !Lower(*type, "truth") && *type != r.options.textAnnotation)
            add(type->substr(0, 60));
        if (n.name == "inkSource" && (n.Attr("manufacturer") || n.Attr("model"))) add("inkSource");
    }
    return out;
}

std::optional<std::uint8_t> HexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    return std::nullopt;
}

// Whitespace is allowed around the digits but not between them, and an odd number of digits is
// refused. "B0A1" gives the bytes 176 and 161, and blank text gives no bytes and succeeds.
bool HexBytes(std::string_view s, std::vector<std::uint8_t>& out) {
    s = Trim(s);
    if (s.size() % 2) return false;
    for (std::size_t k = 0; k < s.size(); k += 2) {
        const auto hi = HexDigit(s[k]), lo = HexDigit(s[k + 1]);
        if (!hi || !lo) return false;
        out.push_back(static_cast<std::uint8_t>(*hi * 16 + *lo));
    }
    return true;
}

// A missing annotation is no error and leaves `out` empty, so the caller can tell "not given" from
// 0. One that is present but no number in range fails the document.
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

// ---------------------------------------------------------------------------
// The document's ink.

struct Ink {
    // `traces` and `read` run in parallel: entry k of `read` holds the points of node k of
    // `traces`, and `traceIndex` gives that k for a node.
    std::vector<const Node*> traces;  // in document order
    std::vector<Trace> read;
    std::map<const Node*, std::size_t> traceIndex;
    std::set<std::string> droppedChannels;
    bool extraValues = false;
};

// Every trace, read in the format its context gives it: its own contextRef
// (or its group's), else the last context element before it, else the
// document's first trace format (the field's files have one), else X Y.
bool ReadInk(Reader& r, Ink& ink) {
    const Node* firstFormat = nullptr;
    for (const Node& n : r.tree.nodes)
        if (n.name == "traceFormat") {
            // The first format of the document is wanted even when it stands after the first
            // trace, so this search runs before any trace is read.
            firstFormat = &n;
            break;
        }
    // Formats are handed out as pointers into this map, which is sound because inserting into a
    // std::map does not move the entries it already has.
    std::map<const Node*, Format> formats;  // by trace format element, read once
    const Format plain = DefaultFormat();
    auto formatOf = [&](const Node* f, const Node* source, const Format*& out) {
        if (!f) {
            out = &plain;
            return true;
        }
        auto it = formats.find(f);
        if (it == formats.end()) {
            Format read;
            if (!source)  // the inkSource the format is part of
                if (f->parent != SIZE_MAX && r.N(f->parent).name == "inkSource") source = &r.N(f->parent);
            if (!ReadFormat(r, *f, source, read)) return false;
            it = formats.emplace(f, std::move(read)).first;
        }
        out = &it->second;
        return true;
    };
    // A context inside definitions takes effect only when something refers to it. The one that
    // applies to the traces after it must stand outside.
    auto inDefinitions = [&](const Node& n) {
        for (std::size_t p = n.parent; p != SIZE_MAX; p = r.N(p).parent)
            if (r.N(p).name == "definitions") return true;
        return false;
    };
    const Node* currentFormat = firstFormat;
    const Node* currentSource = nullptr;
    for (const Node& n : r.tree.nodes) {
        if (n.name == "context" && !inDefinitions(n)) {
            const Node *f = nullptr, *s = nullptr;
            ResolveContext(r, n, f, s);
            // A context that leads to no format leaves the current one in force. Format and source
            // change together, because the resolution of the source belongs to that format.
            if (f) currentFormat = f, currentSource = s;
            continue;
        }
        if (n.name != "trace") continue;
        const Node *f = currentFormat, *s = currentSource;
        // Goes from the trace up through its ancestors and stops at the nearest one with a
        // contextRef, so a trace's own reference comes before that of its group.
        for (const Node* at = &n; at; at = at->parent == SIZE_MAX ? nullptr : &r.N(at->parent)) {
            const std::string* ref = at->Attr("contextRef");
            if (!ref) continue;
            const Node* ctx = r.Ref(ref, "context");
            if (!ctx) return r.Fail(*at, "contextRef \"" + ref->substr(0, 60) + "\" refers to no context");
            const Node *cf = nullptr, *cs = nullptr;
            ResolveContext(r, *ctx, cf, cs);
            if (cf) f = cf, s = cs;
            break;
        }
        const Format* format = nullptr;
        if (!formatOf(f, s, format)) return false;
        for (const Channel& c : format->channels)
            if (c.name != "X" && c.name != "Y" && c.name != "T") ink.droppedChannels.insert(c.name.substr(0, 40));
        // The position is recorded before the push, and `read` grows in the same round, which
        // keeps the three containers in step.
        ink.traceIndex[&n] = ink.traces.size();
        ink.traces.push_back(&n);
        ink.read.emplace_back();
        if (!ReadTrace(r, n, *format, ink.read.back(), ink.extraValues)) return false;
    }
    return true;
}

// A part of a trace a group takes: points [from, to) of it.
struct Piece {
    // `whole` is false when a view takes part of a trace. ReadWord gives up the boxes of ink from
    // elsewhere in that case, since a box lists entire strokes.
    std::size_t trace;
    std::size_t from, to;
    bool whole;
};

// The pieces a group names: its views (of traces or of groups, with their
// ranges), its own traces and those of its groups, in its order.
bool GroupPieces(Reader& r, const Ink& ink, const Node& g, std::vector<Piece>& out, int depth = 0) {
    // Both nested groups and references raise the depth, so references that lead round in a circle
    // end here with an error.
    if (depth > kMaxReferenceDepth) return r.Fail(g, "traceViews refer to one another more than 16 deep");
    for (std::size_t ch : g.children) {
        const Node& n = r.N(ch);
        if (n.name == "trace") {
            // The lookup cannot miss: ReadInk enters each trace element of the tree, or fails
            // before groups are looked at.
            const std::size_t t = ink.traceIndex.at(&n);
            out.push_back({t, 0, ink.read[t].xs.size(), true});
        } else if (n.name == "traceGroup") {
            if (!GroupPieces(r, ink, n, out, depth + 1)) return false;
        } else if (n.name == "traceView") {
            const std::string* ref = n.Attr("traceDataRef");
            if (!ref || ref->empty()) return r.Fail(n, "a traceView without a traceDataRef");
            if (const Node* group = r.Ref(ref, "traceGroup")) {
                if (!GroupPieces(r, ink, *group, out, depth + 1)) return false;
                continue;
            }
            if (const Node* view = r.Ref(ref, "traceView")) {
                if (!GroupPieces(r, ink, r.N(view->parent), out, depth + 1)) return false;
                continue;
            }
            const Node* trace = r.Ref(ref, "trace");
            if (!trace) return r.Fail(n, "traceDataRef \"" + ref->substr(0, 60) + "\" refers to no trace");
            const std::size_t t = ink.traceIndex.at(trace), size = ink.read[t].xs.size();
            // The points from and to, counted from 1, both in.
            long long from = 1, to = static_cast<long long>(size);
            const std::string *f = n.Attr("from"), *e = n.Attr("to");
            // Counting from 1 with both ends included becomes a half-open range from 0: from 3 to
            // 5 gives [2, 5), three points. A missing attribute stands for that end of the trace.
            if ((f && !WholeNumber(*f, 1, 1 << 30, from)) || (e && !WholeNumber(*e, 1, 1 << 30, to)) || from > to ||
                static_cast<std::size_t>(to) > size)
                return r.Fail(n, "the traceView's from and to are not points 1 to " + std::to_string(size) +
                                     " of its trace, the first not after the last");
            const bool whole = from == 1 && static_cast<std::size_t>(to) == size;
            out.push_back({t, static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to), whole});
        }
    }
    return true;
}

// Points into whole pixels: as they are, or moved and scaled into the pad's frame.
struct Placement {
    // When `fit` is set, a coordinate is multiplied by `scale` and then shifted by `dx` or `dy`;
    // otherwise it is just rounded.
    bool fit = false;
    double scale = 1, dx = 0, dy = 0;
    bool rounded = false;
};

// Decides once for all the traces of a word how their points become pixels, so the strokes keep
// their places relative to one another. PointAt then applies the decision point by point.
bool Place(Reader& r, const Node& at, const std::vector<const Trace*>& traces, bool ours, Placement& p) {
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    bool whole = true;
    for (const Trace* t : traces)
        for (std::size_t j = 0; j < t->xs.size(); ++j) {
            minX = std::min(minX, t->xs[j]), maxX = std::max(maxX, t->xs[j]);
            minY = std::min(minY, t->ys[j]), maxY = std::max(maxY, t->ys[j]);
            whole = whole && t->xs[j] == std::round(t->xs[j]) && t->ys[j] == std::round(t->ys[j]);
        }
    // Without points the bounds are still the infinities they started as, the comparison fails,
    // and the default placement stands.
    if (!(minX <= maxX)) return true;  // no points
    const double w = maxX - minX, h = maxY - minY;
    const bool inPad = minX >= 0 && minY >= 0 && maxX <= kInkmlPadWidth - 1 && maxY <= kInkmlPadHeight - 1;
    const bool small = std::max(w, h) < kInkmlSmallestSide;
    using Scale = InkmlReadOptions::Scale;
    // Automatic scaling leaves our own documents alone, and also ink that already looks like pad
    // pixels: whole numbers, inside the pad and not too small. If one of these three does not
    // hold, the ink is scaled.
    p.fit = r.options.scale == Scale::Fit || (r.options.scale == Scale::Auto && !ours && !(whole && inPad && !small));
    if (!p.fit) {
        // The bounds are rounded before they are compared, just as the points will be: -0.4
        // becomes 0 and passes, while -0.6 becomes -1 and fails. The unscaled casts in PointAt
        // depend on this check.
        if (std::round(minX) < 0 || std::round(minY) < 0 || std::round(maxX) > 65535 || std::round(maxY) > 65535)
            return r.Fail(at, "the points run from (" + std::to_string(std::llround(minX)) + ", " +
                                  std::to_string(std::llround(minY)) + ") to (" + std::to_string(std::llround(maxX)) +
                                  ", " + std::to_string(std::llround(maxY)) +
                                  "), beyond the 0 to 65535 a point holds; --scale fit scales them into the pad");
        p.rounded = !whole;
        return true;
    }
    const double fw = (kInkmlPadWidth - 1) * kInkmlFitShare, fh = (kInkmlPadHeight - 1) * kInkmlFitShare;
    // One scale for both directions keeps the shape of the writing, so the tighter one decides:
    // ink of 200 by 100 in a room of 800 by 300 gets min(4, 3) = 3. A straight horizontal or
    // vertical line has one side of 0, which must not be divided by, and a single point keeps
    // scale 1.
    p.scale = w > 0 && h > 0 ? std::min(fw / w, fh / h) : w > 0 ? fw / w : h > 0 ? fh / h : 1;
    // Brings the centre of the ink's bounds to the middle of the pad.
    p.dx = (kInkmlPadWidth - 1) / 2 - (minX + maxX) / 2 * p.scale;
    p.dy = (kInkmlPadHeight - 1) / 2 - (minY + maxY) / 2 * p.scale;
    return true;
}

// Expects a placement that Place worked out over these same points. The clamp in the scaled case
// absorbs what rounding might push over the edge.
Point16 PointAt(const Placement& p, double x, double y) {
    if (!p.fit) return {static_cast<std::uint16_t>(std::round(x)), static_cast<std::uint16_t>(std::round(y))};
    auto at = [](double v, double hi) { return static_cast<std::uint16_t>(std::clamp(std::round(v), 0.0, hi)); };
    return {at(x * p.scale + p.dx, kInkmlPadWidth - 1), at(y * p.scale + p.dy, kInkmlPadHeight - 1)};
}

// The marks from the points' times: one where time moves on; none given, a fixed pace.
bool MarksOf(Reader& r, const Node& at, const std::vector<double>& times, std::size_t points, bool hasTimes,
             ImportedWord& w) {
    WordRecord& rec = w.record;
    // Without times each point gets a mark of its own: three points have delays 0, 10 and 10. The
    // pace runs on across strokes, so no pause appears between them. The callers have already
    // limited the number of points, so j fits 16 bits.
    if (!hasTimes) {
        for (std::size_t j = 0; j < points; ++j) {
            rec.markPointIndex.push_back(static_cast<std::uint16_t>(j));
            rec.markDelayMs.push_back(j == 0 ? 0 : kPacedDelayMs);
        }
        w.pacedTimes = true;
        return true;
    }
    // Holds the time of the last mark, not of the last point. Times 0, 8, 8, 5, 20 give marks at
    // points 0, 1 and 4 with delays 0, 8 and 12, and one point counted as going back.
    long long now = 0;
    for (std::size_t j = 0; j < times.size(); ++j) {
        // Rounding the times and not the delays keeps errors from adding up: 0, 8.4 and 16.8
        // become 0, 8 and 17, so the delays are 8 and 9.
        const long long t = std::llround(times[j]);
        if (j > 0 && t <= now) {  // the same time, or one going back: no mark
            w.timesBack += t < now;
            continue;
        }
        // The first mark has delay 0 whatever its time, so times that count from some distant
        // start do no harm.
        const long long delay = j == 0 ? 0 : t - now;
        if (delay > std::numeric_limits<std::uint32_t>::max())
            return r.Fail(at, "point " + std::to_string(j + 1) + " comes more than 49 days after the one before");
        rec.markPointIndex.push_back(static_cast<std::uint16_t>(j));
        rec.markDelayMs.push_back(static_cast<std::uint32_t>(delay));
        now = t;
    }
    return true;
}

// The fallback node is where an error points when no element gave the text. The whole text is
// converted at once, and the search character by character runs only after that has failed.
bool TextBytes(Reader& r, const TextFound& t, const Node& fallback, std::vector<std::uint8_t>& out) {
    const Node& at = t.at ? *t.at : fallback;
    if (t.text.empty()) return r.Fail(at, "the document gives no text (no truth, text, label or normalizedLabel "
                                          "annotation, nor an annotationXML with a label)");
    std::string gbk;
    std::string bad;
    if (!GbkCodec::FromUtf8(t.text, gbk)) {
        // Name the character: the first one that has no code alone.
        for (std::size_t k = 0; k < t.text.size();) {
            // The lead byte tells how many bytes the character has, so a byte from 0xE0 to 0xEF
            // takes three. If each character converts alone, `bad` stays empty and the message
            // names none.
            std::size_t n = 1;
            const unsigned char c = static_cast<unsigned char>(t.text[k]);
            if (c >= 0xF0) n = 4;
            else if (c >= 0xE0) n = 3;
            else if (c >= 0xC0) n = 2;
            const std::string one = t.text.substr(k, n);
            std::string g;
            if (!GbkCodec::FromUtf8(one, g)) {
                bad = one;
                break;
            }
            k += n;
        }
        return r.Fail(at, "the text \"" + t.text.substr(0, 60) + "\" has a character GBK has no code for" +
                              (bad.empty() ? std::string() : " (\"" + bad + "\")"));
    }
    if (gbk.size() > 255) return r.Fail(at, "the text is longer than a word record holds (255 bytes)");
    out.assign(gbk.begin(), gbk.end());
    return true;
}

// Each character a text of two bytes: what a collection's boxes are counted in.
bool OneCharacterEach(const std::vector<std::uint8_t>& gbk) {
    // An even length is not enough, because two ASCII letters also make two bytes. Each pair must
    // therefore start with a byte of at least 0x81, where double-byte GBK codes begin.
    if (gbk.size() % 2) return false;
    for (std::size_t k = 0; k < gbk.size(); k += 2)
        if (gbk[k] < 0x81) return false;
    return true;
}

void Dropped(const Reader& r, const Ink& ink, ImportedWord& w) {
    w.droppedAnnotations = DroppedNotes(r);
    w.droppedChannels.assign(ink.droppedChannels.begin(), ink.droppedChannels.end());
    if (ink.extraValues) w.droppedChannels.push_back("(values past the trace format)");
}

// ---------------------------------------------------------------------------
// One word a labelled group.

// The groups that carry a text and hold none that does: the words.
void WordGroups(const Reader& r, const Node& g, std::vector<const Node*>& out, bool& nested) {
    // Works from the inside out: the groups below are collected first, and a labelled group counts
    // as a word only when none of them did. A labelled sentence holding two labelled words yields
    // the two words and sets `nested`.
    std::vector<const Node*> below;
    bool deeper = false;
    for (std::size_t c : g.children)
        if (r.N(c).name == "traceGroup") WordGroups(r, r.N(c), below, deeper);
    const TextFound t = TextOf(r, g);
    // The root is left out although the walk starts there, since its text belongs to the document
    // and not to a group.
    const bool labelled = t.at && !IsWrapperText(t) && &g != &r.N(0);
    if (labelled && below.empty()) {
        out.push_back(&g);
        return;
    }
    if (labelled && !below.empty()) nested = true;
    nested = nested || deeper;
    out.insert(out.end(), below.begin(), below.end());
}

// Makes one word of each group, numbered from 1 in the order given. Each is placed and timed on
// its own, and no boxes are set, because the groups serve as words here and not as characters.
bool ReadGroupWords(Reader& r, const Ink& ink, const std::vector<const Node*>& groups, std::vector<ImportedWord>& out) {
    for (std::size_t k = 0; k < groups.size(); ++k) {
        const Node& g = *groups[k];
        ImportedWord& w = out.emplace_back();
        w.source = r.source;
        w.sample = k + 1;
        if (!TextBytes(r, TextOf(r, g), g, w.record.content)) return false;
        std::vector<Piece> pieces;
        if (!GroupPieces(r, ink, g, pieces)) return false;
        // A group may name its pieces in another order than the pen made them. Sorting by trace
        // and then by first point restores document order, which the marks need because they are
        // taken from times that should rise.
        std::sort(pieces.begin(), pieces.end(),
                  [](const Piece& a, const Piece& b) { return a.trace != b.trace ? a.trace < b.trace : a.from < b.from; });
        std::vector<Trace> parts;
        for (const Piece& p : pieces) {
            const Trace& t = ink.read[p.trace];
            Trace& part = parts.emplace_back();
            part.xs.assign(t.xs.begin() + static_cast<std::ptrdiff_t>(p.from), t.xs.begin() + static_cast<std::ptrdiff_t>(p.to));
            part.ys.assign(t.ys.begin() + static_cast<std::ptrdiff_t>(p.from), t.ys.begin() + static_cast<std::ptrdiff_t>(p.to));
            if (!t.times.empty())
                part.times.assign(t.times.begin() + static_cast<std::ptrdiff_t>(p.from),
                                  t.times.begin() + static_cast<std::ptrdiff_t>(p.to));
        }
        // The pointers are gathered after `parts` has stopped growing; taken in the loop above,
        // they could be left behind when the vector moves.
        std::vector<const Trace*> all;
        bool hasTimes = true;
        std::size_t points = 0;
        for (const Trace& t : parts) {
            all.push_back(&t);
            // One part without times is enough to give the whole word the fixed pace, since marks
            // cannot be made from times that cover some of the points.
            hasTimes = hasTimes && t.times.size() == t.xs.size();
            points += t.xs.size();
        }
        // The counts are checked before they are cast to 16 bits below and before MarksOf turns
        // point positions into 16-bit indices.
        if (parts.size() > 65535 || points > 65535) return r.Fail(g, "more strokes or points than a word record holds");
        Placement place;
        if (!Place(r, g, all, false, place)) return false;
        std::vector<double> times;
        for (const Trace& t : parts) {
            auto& stroke = w.record.strokes.emplace_back();
            for (std::size_t j = 0; j < t.xs.size(); ++j) stroke.push_back(PointAt(place, t.xs[j], t.ys[j]));
            times.insert(times.end(), t.times.begin(), t.times.end());
        }
        w.record.pointCount = static_cast<std::uint16_t>(points);
        w.scaled = place.fit && points > 0;
        w.scale = place.scale;
        w.rounded = place.rounded;
        if (!MarksOf(r, g, times, points, hasTimes && points > 0, w)) return false;
        Dropped(r, ink, w);
    }
    return true;
}

// ---------------------------------------------------------------------------
// The document as one word.

struct Character {
    const Node* group;
    std::vector<Piece> pieces;
};

// Makes one word of all the traces in the document. Strokes and their numbering come first,
// because the boxes at the end refer to them; the text must be known before the groups can be held
// against it as characters.
bool ReadWord(Reader& r, Ink& ink, ImportedWord& w) {
    const Node& root = r.N(0);
    const auto notes = Notes(r, root);
    // The content annotation is what marks a document as our own. Automatic scaling then leaves
    // its coordinates alone, and its groups are taken as boxes without being compared with the
    // text.
    const bool ours = notes.count("content") > 0;
    const auto& traces = ink.traces;

    // Strokes without points have no trace; ours says where they were.
    std::vector<long long> empty;
    if (auto it = notes.find("emptyStrokes"); it != notes.end()) {
        // The numbers are places among all strokes, the empty ones included, which is why the last
        // is compared with the sum of both counts. Strictly rising order lets the loop below merge
        // the two lists in one pass.
        if (!NumberList(it->second->text, 0, 65534, empty) || !std::is_sorted(empty.begin(), empty.end()) ||
            std::adjacent_find(empty.begin(), empty.end()) != empty.end() ||
            (!empty.empty() && static_cast<std::size_t>(empty.back()) >= traces.size() + empty.size()))
            return r.Fail(*it->second, "the emptyStrokes annotation is not a rising list of strokes the word has");
    }
    const std::size_t strokeCount = traces.size() + empty.size();
    if (strokeCount > 65535) return r.Fail(root, "more strokes than a word record holds (65535)");
    std::vector<std::size_t> strokeOf(traces.size());  // the stroke each trace becomes
    {
        // With three traces and stroke 1 empty there are four strokes, and strokeOf becomes 0, 2,
        // 3. The checks above leave exactly as many free numbers as there are traces, so t stays
        // within the vector.
        std::size_t e = 0, t = 0;
        for (std::size_t s = 0; s < strokeCount; ++s) {
            if (e < empty.size() && static_cast<std::size_t>(empty[e]) == s) ++e;
            else strokeOf[t++] = s;
        }
    }

    WordRecord& rec = w.record;
    // All strokes are created empty, and only those with a trace are filled below, so the strokes
    // listed as empty keep their places.
    rec.strokes.assign(strokeCount, {});
    std::vector<double> times;
    std::vector<const Trace*> all;
    std::size_t points = 0;
    bool hasTimes = true;
    for (std::size_t t = 0; t < traces.size(); ++t) {
        points += ink.read[t].xs.size();
        // Tested as the sum grows, so the message can point at the trace that goes over the limit.
        if (points > 65535) return r.Fail(*traces[t], "more points than a word record holds (65535)");
        all.push_back(&ink.read[t]);
        hasTimes = hasTimes && ink.read[t].times.size() == ink.read[t].xs.size();
        times.insert(times.end(), ink.read[t].times.begin(), ink.read[t].times.end());
    }
    Placement place;
    if (!Place(r, root, all, ours, place)) return false;
    w.scaled = place.fit && points > 0;
    w.scale = place.scale;
    w.rounded = place.rounded;
    for (std::size_t t = 0; t < traces.size(); ++t) {
        std::vector<Point16>& stroke = rec.strokes[strokeOf[t]];
        const Trace& tr = ink.read[t];
        stroke.reserve(tr.xs.size());
        for (std::size_t j = 0; j < tr.xs.size(); ++j) stroke.push_back(PointAt(place, tr.xs[j], tr.ys[j]));
    }

    // The characters: the groups a wrapping group holds, or the document's own groups.
    std::vector<Character> characters;
    const Node* wrapper = nullptr;
    for (std::size_t ch : root.children) {
        const Node& g = r.N(ch);
        if (g.name != "traceGroup") continue;
        // A group wraps characters when its text says so or when it holds groups itself. Its
        // direct subgroups become the characters, and a group that does not wrap is a character on
        // its own.
        bool wraps = IsWrapperText(TextOf(r, g));
        for (std::size_t c : g.children) wraps = wraps || r.N(c).name == "traceGroup";
        if (wraps) {
            // With several wrapping groups the characters of all are collected, but the text and
            // the characters annotation are taken from the first.
            if (!wrapper) wrapper = &g;
            for (std::size_t c : g.children)
                if (r.N(c).name == "traceGroup") characters.push_back({&r.N(c), {}});
        } else {
            characters.push_back({&g, {}});
        }
    }
    for (Character& c : characters)
        if (!GroupPieces(r, ink, *c.group, c.pieces)) return false;

    // The text: our bytes, else the document's, else its characters' joined.
    std::string joined;  // the characters' texts, to hold against the word's
    // Stays true only when there is at least one character and each has a text. The joined labels
    // are then complete enough to be compared with the word's text.
    bool allLabelled = !characters.empty();
    for (const Character& c : characters) {
        const TextFound t = TextOf(r, *c.group);
        allLabelled = allLabelled && t.at && !t.text.empty();
        joined += t.text;
    }
    if (auto it = notes.find("content"); it != notes.end()) {
        if (!HexBytes(it->second->text, rec.content) || rec.content.size() > 255)
            return r.Fail(*it->second, "the content annotation is not the hex digits of at most 255 bytes");
    } else {
        // A text on the document comes first, then one on the wrapping group, and last the joined
        // labels. With none of them the joined string is empty, and TextBytes reports the missing
        // text at the root.
        TextFound t = TextOf(r, root);
        if (!t.at && wrapper && !IsWrapperText(TextOf(r, *wrapper))) t = TextOf(r, *wrapper);  // a sentence's group
        if (!t.at) t = {nullptr, joined};
        if (!TextBytes(r, t, root, rec.content)) return false;
    }

    std::optional<long long> pointCount, osw, idx, state;
    if (!NoteNumber(r, notes, "pointCount", 0, 65535, pointCount) ||
        !NoteNumber(r, notes, "oswNumber", std::numeric_limits<std::int32_t>::min(),
                    std::numeric_limits<std::int32_t>::max(), osw) ||
        !NoteNumber(r, notes, "idxNumber", std::numeric_limits<std::int32_t>::min(),
                    std::numeric_limits<std::int32_t>::max(), idx) ||
        !NoteNumber(r, notes, "state", 0, 255, state))
        return false;
    // A stored count is kept even if it differs from the points read, so our own records come back
    // as they were. Without one, the actual number is used, which the loop above limited to 65535.
    rec.pointCount = pointCount ? static_cast<std::uint16_t>(*pointCount) : static_cast<std::uint16_t>(points);
    if (osw) w.oswNumber = static_cast<std::int32_t>(*osw);
    if (idx) w.idxNumber = static_cast<std::int32_t>(*idx);
    if (state) w.state = static_cast<std::uint8_t>(*state);

    // The marks: ours exactly; else from the times.
    if (auto it = notes.find("marks"); it != notes.end()) {
        std::string_view s = it->second->text;
        // Marks are pairs set apart by commas: "0 0, 5 120" is point 0 after 0 ms and point 5
        // after 120 ms. Stopping at a blank rest allows a comma at the end.
        while (!Trim(s).empty()) {
            const std::size_t comma = s.find(',');
            std::vector<long long> pair;
            if (!NumberList(s.substr(0, comma), 0, std::numeric_limits<std::uint32_t>::max(), pair) ||
                pair.size() != 2 || pair[0] > 65535)
                return r.Fail(*it->second, "mark " + std::to_string(rec.markPointIndex.size() + 1) +
                                               " is not a point (to 65535) and a delay in ms (to 4294967295)");
            rec.markPointIndex.push_back(static_cast<std::uint16_t>(pair[0]));
            rec.markDelayMs.push_back(static_cast<std::uint32_t>(pair[1]));
            // This must come before the next line: with no comma found, comma + 1 wraps to 0,
            // nothing would be removed, and the loop would never end.
            if (comma == std::string_view::npos) break;
            s.remove_prefix(comma + 1);
        }
        if (rec.markPointIndex.size() > 65535) return r.Fail(*it->second, "more marks than a word record holds");
    } else if (!MarksOf(r, root, times, points, hasTimes && !traces.empty(), w)) {
        return false;
    }
    Dropped(r, ink, w);

    // The boxes: a word is segmented when it has character groups, or ours says so.
    std::optional<long long> declared;
    if (wrapper && !NoteNumber(r, Notes(r, *wrapper), "characters", 0, 1 << 20, declared)) return false;
    if (declared && static_cast<std::size_t>(*declared) != characters.size())
        return r.Fail(*wrapper, "the characters annotation says " + std::to_string(*declared) + " but " +
                                    std::to_string(characters.size()) + " character groups follow");
    // A wrapping group that declares 0 characters is not the same as no groups at all: it goes on,
    // and for our own documents the word gets boxes with an empty list.
    if (characters.empty() && !declared) return true;
    if (!ours) {
        // The field's groups are boxes only where they are the text's characters, one each.
        using D = ImportedWord::BoxesDropped;
        // A box lists whole strokes, so a character that takes just some points of a trace cannot
        // be stored as one.
        const bool part = std::any_of(characters.begin(), characters.end(), [](const Character& c) {
            return std::any_of(c.pieces.begin(), c.pieces.end(), [](const Piece& p) { return !p.whole; });
        });
        std::string g;
        // Two bytes a character, so a text of 4 bytes needs exactly two groups. When all groups
        // are labelled, their joined texts must also give the same bytes as the word's text.
        const bool matches =
            characters.size() * 2 == rec.content.size() &&
            (!allLabelled || (GbkCodec::FromUtf8(joined, g) &&
                              std::vector<std::uint8_t>(g.begin(), g.end()) == rec.content));
        // The first reason that applies is recorded. Returning true is intended: the word is still
        // imported, just without boxes.
        w.boxesDropped = !OneCharacterEach(rec.content) ? D::NotOneCharacterEach
                         : !matches                     ? D::GroupsDoNotMatch
                         : part                         ? D::PartOfAStroke
                                                        : D::No;
        if (w.boxesDropped != D::No) return true;
    }

    // Built at most once, for the first character without a box annotation, and then used again
    // for the others.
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
        // Without an index annotation the character's position serves, which is what readers of a
        // block expect to find.
        out.index = index ? static_cast<std::int32_t>(*index) : static_cast<std::int32_t>(k);
        if (auto it = gNotes.find("strokes"); it != gNotes.end()) {
            std::vector<long long> list;
            if (!NumberList(it->second->text, std::numeric_limits<std::int32_t>::min(),
                            std::numeric_limits<std::int32_t>::max(), list))
                return r.Fail(*it->second, "the strokes annotation is not a list of whole numbers");
            out.strokes.assign(list.begin(), list.end());
        } else {
            // Pieces name traces, so strokeOf turns them into stroke numbers that allow for the
            // empty strokes.
            for (const Piece& p : c.pieces) out.strokes.push_back(static_cast<std::int32_t>(strokeOf[p.trace]));
        }
        if (auto it = gNotes.find("box"); it != gNotes.end()) {
            const Node& b = *it->second;
            // The two arrays run in parallel: side s is read from the attribute names[s], so their
            // order must stay the same.
            std::int32_t* sides[] = {&out.left, &out.top, &out.right, &out.bottom};
            const char* names[] = {"left", "top", "right", "bottom"};
            for (int s = 0; s < 4; ++s) {
                const std::string* v = b.Attr(names[s]);
                long long n = 0;
                if (!v || !WholeNumber(*v, std::numeric_limits<std::int32_t>::min(),
                                       std::numeric_limits<std::int32_t>::max(), n))
                    return r.Fail(b, std::string("the box has no whole number for ") + names[s]);
                *sides[s] = static_cast<std::int32_t>(n);
            }
        } else {
            if (!word) {
                word = std::make_unique<CurrentWord>();
                // CurrentWord has fixed capacities, so strokes and points beyond them are left out
                // of this copy. The record itself keeps them.
                word->strokeCount = static_cast<std::uint16_t>(std::min<std::size_t>(rec.strokes.size(), kMaxStrokes));
                for (int s = 0; s < word->strokeCount; ++s) {
                    const auto& pts = rec.strokes[static_cast<std::size_t>(s)];
                    const std::size_t n = std::min<std::size_t>(pts.size(), kMaxStrokePoints);
                    word->strokes[s].pointCount = static_cast<std::uint16_t>(n);
                    std::copy_n(pts.begin(), n, word->strokes[s].points);
                }
            }
            // The box is worked out from the stroke list, so that list has to be filled before
            // this point.
            const CRect box = BoxOfStrokes(*word, out.strokes);
            out.left = box.left, out.top = box.top, out.right = box.right, out.bottom = box.bottom;
        }
    }
    return true;
}

}  // namespace

// Returns nothing on success and the message on failure, in which case `out` is left as it was.
// New words are added after those `out` already holds.
std::optional<std::string> ReadInkml(std::string_view bytes, const std::string& source, std::vector<ImportedWord>& out,
                                     const InkmlReadOptions& options) {
    Tree tree;
    if (auto error = Parse(bytes, source, tree)) return error;
    Reader r{tree, source, options, {}, {}};
    const Node& root = r.N(0);
    if (root.name != "ink") {
        r.Fail(root, "the document is not InkML: its root is not an ink element");
        return r.error;
    }
    // An xml:id comes before a plain id on the same element. This index must be complete before
    // ReadInk runs, since a reference may name an element that stands further on.
    for (std::size_t k = 0; k < tree.nodes.size(); ++k) {
        const Node& n = tree.nodes[k];
        const std::string* id = n.Attr("xml:id");
        if (!id) id = n.Attr("id");
        if (!id) continue;
        // The first element with an id keeps it. A repeated id is tolerated on other elements but
        // refused on a trace, because a view naming it could then take the wrong ink.
        if (!r.byId.emplace(*id, k).second && n.name == "trace") {
            r.Fail(n, "a second trace with the id \"" + id->substr(0, 60) + "\"");
            return r.error;
        }
    }
    Ink ink;
    if (!ReadInk(r, ink)) return r.error;

    using From = InkmlReadOptions::WordsFrom;
    std::vector<const Node*> groups;
    bool nested = false;
    WordGroups(r, root, groups, nested);
    // An annotation that is present counts even when blank, since `at` is set for it as well.
    const bool hasOwnText = Notes(r, root).count("content") || TextOf(r, root).at;
    // Left to itself, the reader splits the document only when the root has no text and labelled
    // groups lie inside labelled groups. A single level of labelled groups is read as the
    // characters of one word.
    const bool byGroups =
        options.wordsFrom == From::Groups || (options.wordsFrom == From::Auto && !hasOwnText && nested);
    std::vector<ImportedWord> words;
    if (byGroups) {
        if (groups.empty()) {
            r.Fail(root, "no group of the document carries a text to make a word of");
            return r.error;
        }
        if (!ReadGroupWords(r, ink, groups, words)) return r.error;
    } else {
        ImportedWord& w = words.emplace_back();
        w.source = source;
        if (!ReadWord(r, ink, w)) return r.error;
    }
    // The words are moved over only here, after the last step that can fail.
    for (ImportedWord& w : words) out.push_back(std::move(w));
    return std::nullopt;
}

}  // namespace virko
