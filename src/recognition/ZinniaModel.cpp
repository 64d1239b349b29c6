#include "ZinniaModel.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "formats/ByteReader.h"

namespace virko::zinnia_model {

namespace {

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

std::string At(std::size_t k) { return " (class " + std::to_string(k + 1) + ")"; }

// zinnia adds the weights up as they are: one NaN or infinity makes every score NaN.
bool Finite(std::uint32_t bits) { return std::isfinite(std::bit_cast<float>(bits)); }

}  // namespace

std::optional<std::string> ParseModel(const std::uint8_t* data, std::size_t size, std::vector<ClassRecord>& out) {
    out.clear();
    ByteReader r(data, size);
    std::uint32_t magic = 0, version = 0, count = 0;
    if (!r.u32(magic) || !r.u32(version) || !r.u32(count)) return "the file is too short for a model";
    if (static_cast<std::uint64_t>(magic ^ kMagic) != size)
        return "the file is not a zinnia model, or it was cut short or extended";
    if (version != kVersion) return "unknown model version " + std::to_string(version);
    // Every class takes at least its name, its bias and the end node.
    if (count > r.remaining() / (kNameBytes + 4 + kNodeBytes)) return "the class count is larger than the file";
    out.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        ClassRecord rec;
        rec.offset = r.pos();
        char name[kNameBytes];
        if (!r.bytes(reinterpret_cast<std::uint8_t*>(name), kNameBytes)) return "the file ends inside a class name" + At(k);
        const void* end = std::memchr(name, 0, kNameBytes);
        if (!end) return "a class name is not terminated" + At(k);
        rec.utf8.assign(name, static_cast<std::size_t>(static_cast<const char*>(end) - name));
        std::uint32_t bias = 0;
        if (!r.u32(bias)) return "the file ends inside a class" + At(k);
        if (!Finite(bias)) return "the bias of a class is not a finite number" + At(k);
        std::int64_t previous = -1;
        for (;;) {
            std::int32_t index = 0;
            std::uint32_t weight = 0;
            if (!r.i32(index) || !r.u32(weight)) return "the file ends inside a class's features" + At(k);
            if (index == -1) break;
            // zinnia stops a class's features at any negative index and merges them as a sorted list.
            if (index < 0 || index <= previous) return "the features of a class are out of order" + At(k);
            previous = index;
            if (!Finite(weight)) return "a feature weight of a class is not a finite number" + At(k);
        }
        rec.length = r.pos() - rec.offset;
        out.push_back(std::move(rec));
    }
    if (r.remaining() != 0) return "the file holds more than its classes";
    return std::nullopt;
}

std::vector<std::uint8_t> SubsetModel(const std::uint8_t* data, const std::vector<const ClassRecord*>& records) {
    std::size_t size = kHeaderBytes;
    for (const ClassRecord* rec : records) size += rec->length;
    std::vector<std::uint8_t> out;
    out.reserve(size);
    PutU32(out, kMagic ^ static_cast<std::uint32_t>(size));
    PutU32(out, kVersion);
    PutU32(out, static_cast<std::uint32_t>(records.size()));
    for (const ClassRecord* rec : records) out.insert(out.end(), data + rec->offset, data + rec->offset + rec->length);
    return out;
}

}  // namespace virko::zinnia_model
