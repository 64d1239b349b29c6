#pragma once
// The binary model file zinnia reads, checked before zinnia sees it: zinnia
// itself follows the file's own lengths and offsets without bounds, so a
// damaged model would make it read past the end. Only this layer uses it.
//
// Layout, little-endian: u32 (magic ^ file size), u32 version (1), u32 class
// count, then per class 16 bytes of UTF-8 name (zero-padded), f32 bias and
// feature nodes {i32 index, f32 weight}, indices ascending, ended by index -1.
// A bias or weight that is NaN or infinite is refused: every score would be NaN.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/Error.h"

namespace virko {
class CFile;
}

namespace virko::zinnia_model {

constexpr std::uint32_t kMagic = 0x0ef71821u;
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kHeaderBytes = 12;
constexpr std::size_t kNameBytes = 16;
constexpr std::size_t kNodeBytes = 8;

struct ClassRecord {
    std::string utf8;         // the class's character
    std::size_t offset = 0;   // where its record starts in the file
    std::size_t length = 0;   // bytes of the record: name, bias, nodes and the end node
};

// The classes of a model file, or why the bytes are not one.
std::optional<std::string> ParseModel(const std::uint8_t* data, std::size_t size, std::vector<ClassRecord>& out);

// A feature of a class as the file holds it.
struct Feature {
    std::int32_t index = 0;
    float weight = 0;
};

// The checks of ParseModel, with its reasons, over the file `file` of
// `size` bytes read a piece at a time through one buffer of `bufferBytes`,
// so that a large model is never in memory whole. `each` gets every class's
// name and its features from index `keepFrom` on, in the file's order. A
// file that cannot be read sets `readError` (and the result is empty).
std::optional<std::string> ScanModel(const CFile& file, std::uint64_t size, std::int32_t keepFrom,
                                     std::size_t bufferBytes,
                                     const std::function<void(std::string_view, std::span<const Feature>)>& each,
                                     std::optional<Error>& readError);

// A model file of the given records of `data` only, in that order.
std::vector<std::uint8_t> SubsetModel(const std::uint8_t* data, const std::vector<const ClassRecord*>& records);

}  // namespace virko::zinnia_model
