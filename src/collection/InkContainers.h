#pragma once
// The containers of a collection in columns (InkArrays): NumPy's .npz (a zip
// of .npy arrays, written here with zlib), HDF5 (Debian's libhdf5) and JSON
// Lines (one object per word after a header). docs/ink-layout.md is their
// layout. Each is written piece by piece to a sink (the caller's file, written
// through FileIo, or a string) straight from the columns, and read from memory. Every reader is bounded: a shape, a length
// or an offset that the bytes do not bear out is refused, naming the array.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "collection/InkArrays.h"
#include "formats/Error.h"
#include "formats/FileIo.h"

namespace virko {

enum class InkFormat { Npz, Hdf5, Jsonl };

// The name in the layout's `format` field, and the layout's version.
inline constexpr const char* kInkFormatName = "readvirko-ink";
inline constexpr std::int64_t kInkLayoutVersion = 2;

struct InkEncodeOptions {
    // Each segmented character as a sample of its own (its text, its box's
    // strokes, its word and place), instead of each word.
    bool characters = false;
    bool stroke3 = false;   // also each sample's points as [dx, dy, pen_lifted] int16 rows
    bool deflate = false;   // npz: members deflated instead of stored
    unsigned threads = 1;   // JSON Lines: the threads that format the lines
};

// Takes the container's bytes in order, piece after piece; its error stops
// the encoding and is the encoding's.
using InkSink = std::function<std::optional<Error>(const void* data, std::size_t n)>;

// The container's bytes, to `sink`; an error when a sample cannot be laid out
// (a stroke3 step beyond int16), found before any byte goes to the sink.
std::optional<Error> EncodeInk(const InkArrays& ink, InkFormat format, const InkEncodeOptions& options,
                               const InkSink& sink);
// The same, into `file` (created by the caller, who publishes it): HDF5 is
// written by the library itself at the temporary file's name, the others
// through the file's writes.
std::optional<Error> EncodeInk(const InkArrays& ink, InkFormat format, const InkEncodeOptions& options,
                               NewFile& file);
// The same, into `out`.
std::optional<Error> EncodeInk(const InkArrays& ink, InkFormat format, const InkEncodeOptions& options,
                               std::string& out);

// The columns of a container of words, checked as the bytes are read and
// then by Validate. The error's text names the array (or the line).
// HDF5 is read by libhdf5 in a child process (ChildProcess.h): a hostile
// file can make the library read outside its buffers, and that fault ends the
// child alone; a child that stops so is a refusal of the file.
std::optional<Error> DecodeInk(const std::uint8_t* data, std::size_t size, InkFormat format, InkArrays& out);
// The same with HDF5 read by the library in this process: for the fuzz
// target alone, whose point is to meet the library's faults itself.
std::optional<Error> DecodeInkInThisProcess(const std::uint8_t* data, std::size_t size, InkFormat format, InkArrays& out);

}  // namespace virko
