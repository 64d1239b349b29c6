#pragma once
// What the containers share: a collection as named columns of numbers or
// texts, each with its shape, and the checked way from columns to InkArrays.
// Only the containers' sources include it.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "InkArrays.h"
#include "InkContainers.h"
#include "formats/Utf8.h"

namespace virko::ink_table {

struct Column {
    std::string name;
    char kind = 'u';                   // 'u', 'i', 'f': numbers of `item` bytes; 'T': texts
    std::size_t item = 1;
    std::vector<std::int64_t> shape;   // empty: a single value
    std::string bytes;                 // the numbers read, little-endian, row after row
    // The numbers to write, where they already are (an InkArrays' column, or
    // `owner`): an encoder copies nothing.
    std::string_view view;
    std::shared_ptr<const void> owner;
    std::vector<std::string> strings;  // the texts, UTF-8
    std::int64_t Count() const;
    std::string_view Data() const { return view.data() ? view : std::string_view(bytes); }
};
using Table = std::vector<Column>;

std::string Num(std::int64_t n);
Error Refused(std::string text);
const Column* Find(const Table& t, std::string_view name);

// Column `name` as numbers of type T, every value checked to be an integer
// within T (`width`: rows of that many values); or as texts.
// A value of a column as an integer; false with `why` when it is none.
inline bool ValueAt(const Column& c, std::int64_t k, std::int64_t& v, std::string& why) {
    const char* at = c.Data().data() + static_cast<std::size_t>(k) * c.item;
    if (c.kind == 'f') {
        double d = 0;
        if (c.item == 4) {
            float f;
            std::memcpy(&f, at, 4);
            d = f;
        } else {
            std::memcpy(&d, at, 8);
        }
        if (std::isnan(d)) return why = "is not a number (NaN)", false;
        if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e15) return why = "is not an integer", false;
        v = static_cast<std::int64_t>(d);
        return true;
    }
    if (c.kind == 'u') {
        std::uint64_t u = 0;
        std::memcpy(&u, at, c.item);
        if (u > static_cast<std::uint64_t>(INT64_MAX)) return why = "is beyond 63 bits", false;
        v = static_cast<std::int64_t>(u);
        return true;
    }
    std::uint64_t u = 0;
    std::memcpy(&u, at, c.item);
    if (c.item < 8 && (u >> (8 * c.item - 1)) & 1) u |= ~0ull << (8 * c.item);  // sign extended
    v = static_cast<std::int64_t>(u);
    return true;
}

template <class T>
std::optional<Error> Take(const Table& t, const char* name, std::vector<T>& out, std::int64_t width) {
    const Column* c = Find(t, name);
    if (!c) return Refused(std::string(name) + ": missing");
    const bool shapeOk = width ? c->shape.size() == 2 && c->shape[1] == width : c->shape.size() == 1;
    if (!shapeOk)
        return Refused(std::string(name) + ": shape of " + Num(static_cast<std::int64_t>(c->shape.size())) +
                       " dimensions, not " + (width ? "(n, " + Num(width) + ")" : std::string("(n,)")));
    if (c->kind == 'T') return Refused(std::string(name) + ": text, not numbers");
    if (!(c->kind == 'u' || c->kind == 'i' || c->kind == 'f') ||
        !(c->item == 1 || c->item == 2 || c->item == 4 || c->item == 8) || (c->kind == 'f' && c->item < 4))
        return Refused(std::string(name) + ": not an array of integers");
    const std::int64_t n = c->Count();
    out.resize(static_cast<std::size_t>(n));
    std::string why;
    for (std::int64_t k = 0; k < n; ++k) {
        std::int64_t v = 0;
        if (!ValueAt(*c, k, v, why)) return Refused(std::string(name) + ": value " + Num(k) + " " + why);
        if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            (std::numeric_limits<T>::max() < static_cast<std::uint64_t>(INT64_MAX) &&
             v > static_cast<std::int64_t>(std::numeric_limits<T>::max())))
            return Refused(std::string(name) + ": value " + Num(k) + " (" + Num(v) + ") is beyond its " +
                           Num(8 * static_cast<std::int64_t>(sizeof(T))) + "-bit range");
        out[static_cast<std::size_t>(k)] = static_cast<T>(v);
    }
    return std::nullopt;
}

inline std::optional<Error> TakeTexts(const Table& t, const char* name, std::vector<std::string>& out, bool scalar) {
    const Column* c = Find(t, name);
    if (!c) return Refused(std::string(name) + ": missing");
    if (c->kind != 'T') return Refused(std::string(name) + ": not text");
    if (c->shape.size() != (scalar ? 0u : 1u))
        return Refused(std::string(name) + ": shape of " + Num(static_cast<std::int64_t>(c->shape.size())) +
                       " dimensions, not " + (scalar ? "a single value" : "(n,)"));
    for (std::size_t k = 0; k < c->strings.size(); ++k) {
        const std::string& v = c->strings[k];
        for (std::size_t i = 0; i < v.size();) {
            const std::size_t n = Utf8SequenceLength(reinterpret_cast<const unsigned char*>(v.data()) + i, v.size() - i);
            if (!n) return Refused(std::string(name) + ": value " + Num(static_cast<std::int64_t>(k)) + " is not UTF-8");
            i += n;
        }
    }
    out = c->strings;
    return std::nullopt;
}


// The columns of words, or of the samples the options ask for.
Table WordTable(const InkArrays& ink);
std::optional<Error> SampleTable(const InkArrays& ink, const InkEncodeOptions& options, Table& t);
// The columns of words back, each value checked against its type, then Validate.
std::optional<Error> FromTable(const Table& t, InkArrays& ink);

std::optional<Error> EncodeNpz(const Table& t, bool deflate, const InkSink& sink);
std::optional<Error> DecodeNpz(const std::uint8_t* data, std::size_t size, Table& t);
std::optional<Error> EncodeHdf5(const Table& t, const InkSink& sink);
// Written by the library itself at `path`, a new file of the caller's.
std::optional<Error> EncodeHdf5At(const Table& t, const std::string& path);
// In this process: for the fuzz target only.
std::optional<Error> DecodeHdf5(const std::uint8_t* data, std::size_t size, Table& t);
// In a child process (ChildProcess.h), the columns checked there and again here.
std::optional<Error> DecodeHdf5Apart(const std::uint8_t* data, std::size_t size, InkArrays& ink);
std::optional<Error> EncodeJsonl(const InkArrays& ink, const InkEncodeOptions& options, const InkSink& sink);
std::optional<Error> DecodeJsonl(const std::uint8_t* data, std::size_t size, InkArrays& ink);

}  // namespace virko::ink_table
