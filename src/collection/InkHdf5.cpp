// HDF5 with Debian's libhdf5: one dataset per column at the file's root.
// Written by the library, to the file itself or to an image in memory; read
// from memory through the core driver's file image, along the library's
// plainest paths only: hard links, contiguous datasets without filters or
// external files, numbers and fixed-length texts. Variable-length texts are
// written for h5py's readers but never read: the library reads them from its
// global heap without checking that heap against the file. Each text column
// is also written as its UTF-8 bytes and offsets, which is what is read.

#include <hdf5.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "InkTable.h"
#include "collection/ChildProcess.h"

namespace virko::ink_table {

namespace {

// The library is not thread-safe as Debian builds it: one caller at a time.
std::mutex g_hdf5;

// Closes an HDF5 handle when it goes.
struct Handle {
    hid_t id = -1;
    herr_t (*close)(hid_t) = nullptr;
    Handle(hid_t i, herr_t (*c)(hid_t)) : id(i), close(c) {}
    ~Handle() {
        if (id >= 0) close(id);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    explicit operator bool() const { return id >= 0; }
};

hid_t FileType(const Column& c) {
    if (c.kind == 'f') return c.item == 4 ? H5T_IEEE_F32LE : H5T_IEEE_F64LE;
    const bool s = c.kind == 'i';
    switch (c.item) {
        case 1: return s ? H5T_STD_I8LE : H5T_STD_U8LE;
        case 2: return s ? H5T_STD_I16LE : H5T_STD_U16LE;
        case 4: return s ? H5T_STD_I32LE : H5T_STD_U32LE;
        default: return s ? H5T_STD_I64LE : H5T_STD_U64LE;
    }
}

Error Failed(const std::string& what) { return Error(ErrorCode::SystemFailed, "HDF5: cannot " + what); }

// The names of a text column's bytes and offsets.
std::string BytesName(const std::string& name) { return name + "_utf8"; }
std::string OffsetsName(const std::string& name) { return name + "_utf8_offsets"; }

// A dataset of `c`'s shape, contiguous and never filled: every byte of it is written once.
// (The library refuses never to fill variable-length texts: those are filled as it likes.)
std::optional<Error> Dataset(hid_t file, const std::string& name, hid_t type, const std::vector<std::int64_t>& shape,
                             const void* data, bool variable = false) {
    std::vector<hsize_t> dims(shape.begin(), shape.end());
    Handle space(shape.empty() ? H5Screate(H5S_SCALAR) : H5Screate_simple(static_cast<int>(dims.size()), dims.data(), nullptr),
                 H5Sclose);
    Handle dcpl(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
    if (!space || !dcpl || H5Pset_layout(dcpl.id, H5D_CONTIGUOUS) < 0 ||
        (!variable && H5Pset_fill_time(dcpl.id, H5D_FILL_TIME_NEVER) < 0))
        return Failed("make the dataset " + name);
    Handle set(H5Dcreate2(file, name.c_str(), type, space.id, H5P_DEFAULT, dcpl.id, H5P_DEFAULT), H5Dclose);
    if (!set) return Failed("make the dataset " + name);
    std::uint64_t count = 1;
    for (std::int64_t d : shape) count *= static_cast<std::uint64_t>(d);
    if (count && H5Dwrite(set.id, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, data) < 0)
        return Failed("write the dataset " + name);
    return std::nullopt;
}

std::optional<Error> WriteTexts(hid_t file, const Column& c) {
    if (c.shape.empty()) {
        // A single text: fixed length, padded with zero bytes (h5py gives bytes without them).
        const std::string& s = c.strings.empty() ? std::string() : c.strings[0];
        Handle type(H5Tcopy(H5T_C_S1), H5Tclose);
        if (!type || H5Tset_size(type.id, std::max<std::size_t>(s.size(), 1)) < 0 ||
            H5Tset_strpad(type.id, H5T_STR_NULLPAD) < 0 || H5Tset_cset(type.id, H5T_CSET_UTF8) < 0)
            return Failed("make a text type");
        const std::string padded = s.empty() ? std::string(1, '\0') : s;
        return Dataset(file, c.name, type.id, c.shape, padded.data());
    }
    Handle text(H5Tcopy(H5T_C_S1), H5Tclose);
    if (!text || H5Tset_size(text.id, H5T_VARIABLE) < 0 || H5Tset_cset(text.id, H5T_CSET_UTF8) < 0)
        return Failed("make a text type");
    std::vector<const char*> p;
    p.reserve(c.strings.size());
    std::vector<std::int64_t> offsets{0};
    offsets.reserve(c.strings.size() + 1);
    std::string bytes;
    for (const std::string& s : c.strings) {
        p.push_back(s.c_str());
        bytes += s;
        offsets.push_back(static_cast<std::int64_t>(bytes.size()));
    }
    if (auto e = Dataset(file, c.name, text.id, c.shape, p.data(), true)) return e;
    if (auto e = Dataset(file, BytesName(c.name), H5T_STD_U8LE, {static_cast<std::int64_t>(bytes.size())}, bytes.data()))
        return e;
    return Dataset(file, OffsetsName(c.name), H5T_STD_I64LE, {static_cast<std::int64_t>(offsets.size())}, offsets.data());
}

std::optional<Error> WriteTable(hid_t file, const Table& t) {
    for (const Column& c : t) {
        auto e = c.kind == 'T' ? WriteTexts(file, c) : Dataset(file, c.name, FileType(c), c.shape, c.Data().data());
        if (e) return e;
    }
    if (H5Fflush(file, H5F_SCOPE_GLOBAL) < 0) return Failed("finish the file");
    return std::nullopt;
}

// The memory of the core driver's image, the library's calls to ours, so that
// the image is written from where the library made it, not copied out first.
struct Image {
    void* at = nullptr;
    std::size_t size = 0;
};

void* ImageMalloc(std::size_t size, H5FD_file_image_op_t, void* udata) {
    auto* image = static_cast<Image*>(udata);
    void* p = std::malloc(size);
    if (p) image->at = p, image->size = size;
    return p;
}
void* ImageMemcpy(void* to, const void* from, std::size_t size, H5FD_file_image_op_t, void*) {
    return std::memcpy(to, from, size);
}
void* ImageRealloc(void* p, std::size_t size, H5FD_file_image_op_t, void* udata) {
    auto* image = static_cast<Image*>(udata);
    void* q = std::realloc(p, size);
    if (q) image->at = q, image->size = size;
    return q;
}
herr_t ImageFree(void* p, H5FD_file_image_op_t, void* udata) {
    auto* image = static_cast<Image*>(udata);
    if (p == image->at) image->at = nullptr, image->size = 0;
    std::free(p);
    return 0;
}
// Every copy of the property list shares the one Image of the encoding.
void* ImageShare(void* udata) { return udata; }
herr_t ImageKeep(void*) { return 0; }

// One of the number types this reader takes (either byte order), as it is in memory here.
hid_t MemoryType(hid_t type, Column& c) {
    struct Known {
        hid_t le, be;
        char kind;
        std::size_t item;
    };
    const Known known[] = {
        {H5T_STD_U8LE, H5T_STD_U8BE, 'u', 1},   {H5T_STD_I8LE, H5T_STD_I8BE, 'i', 1},
        {H5T_STD_U16LE, H5T_STD_U16BE, 'u', 2}, {H5T_STD_I16LE, H5T_STD_I16BE, 'i', 2},
        {H5T_STD_U32LE, H5T_STD_U32BE, 'u', 4}, {H5T_STD_I32LE, H5T_STD_I32BE, 'i', 4},
        {H5T_STD_U64LE, H5T_STD_U64BE, 'u', 8}, {H5T_STD_I64LE, H5T_STD_I64BE, 'i', 8},
        {H5T_IEEE_F32LE, H5T_IEEE_F32BE, 'f', 4}, {H5T_IEEE_F64LE, H5T_IEEE_F64BE, 'f', 8},
    };
    for (const Known& k : known)
        if (H5Tequal(type, k.le) > 0 || H5Tequal(type, k.be) > 0) {
            c.kind = k.kind, c.item = k.item;
            return k.le;
        }
    return -1;
}

// The texts of `name` from its bytes and offsets, checked, in place of the two.
std::optional<Error> TextsFromBytes(Table& t, const std::string& name) {
    const Column* b = Find(t, BytesName(name));
    const Column* o = Find(t, OffsetsName(name));
    if (!b && !o) return std::nullopt;  // then the column is missing
    if (!b || !o) return Refused(BytesName(name) + ", " + OffsetsName(name) + ": one without the other");
    std::vector<std::uint8_t> bytes;
    std::vector<std::int64_t> offsets;
    if (auto e = Take(t, BytesName(name).c_str(), bytes, 0)) return e;
    if (auto e = Take(t, OffsetsName(name).c_str(), offsets, 0)) return e;
    if (offsets.empty() || offsets[0] != 0 || offsets.back() != static_cast<std::int64_t>(bytes.size()))
        return Refused(OffsetsName(name) + ": not from 0 to the bytes of " + BytesName(name));
    // Never falling, all of them first: then each lies within the bytes.
    for (std::size_t k = 0; k + 1 < offsets.size(); ++k)
        if (offsets[k + 1] < offsets[k])
            return Refused(OffsetsName(name) + ": value " + Num(static_cast<std::int64_t>(k) + 1) + " falls");
    Column c;
    c.name = name;
    c.kind = 'T';
    c.shape = {static_cast<std::int64_t>(offsets.size()) - 1};
    c.strings.resize(offsets.size() - 1);
    // A text of the layout ends at its first zero byte, as the stored text does.
    if (!bytes.empty() && std::memchr(bytes.data(), 0, bytes.size())) return Refused(BytesName(name) + ": a zero byte in a text");
    for (std::size_t k = 0; k + 1 < offsets.size(); ++k) {
        c.strings[k].assign(reinterpret_cast<const char*>(bytes.data()) + offsets[k],
                            static_cast<std::size_t>(offsets[k + 1] - offsets[k]));
    }
    std::erase_if(t, [&](const Column& x) { return x.name == name; });
    t.push_back(std::move(c));
    return std::nullopt;
}

}  // namespace

std::optional<Error> EncodeHdf5(const Table& t, const InkSink& sink) {
    std::lock_guard<std::mutex> lock(g_hdf5);
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    // Room for the whole file at once: the data and a margin for what describes it.
    std::size_t room = 1 << 20;
    for (const Column& c : t) room += 2 * c.Data().size() + 32 * c.strings.size() + 8192;
    for (const Column& c : t)
        for (const std::string& s : c.strings) room += 2 * s.size();
    Image image;
    Handle fapl(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
    H5FD_file_image_callbacks_t calls{ImageMalloc, ImageMemcpy, ImageRealloc, ImageFree, ImageShare, ImageKeep, &image};
    if (!fapl || H5Pset_fapl_core(fapl.id, room, 0) < 0 || H5Pset_file_image_callbacks(fapl.id, &calls) < 0)
        return Failed("make a file in memory");
    Handle file(H5Fcreate("ink.h5", H5F_ACC_TRUNC, H5P_DEFAULT, fapl.id), H5Fclose);
    if (!file) return Failed("make a file in memory");
    if (auto e = WriteTable(file.id, t)) return e;
    const ssize_t size = H5Fget_file_image(file.id, nullptr, 0);
    if (size < 0) return Failed("take the file's image");
    if (image.at && image.size >= static_cast<std::size_t>(size)) return sink(image.at, static_cast<std::size_t>(size));
    // A library that keeps its image elsewhere: a copy of it.
    std::string out(static_cast<std::size_t>(size), '\0');
    if (H5Fget_file_image(file.id, out.data(), out.size()) != size) return Failed("take the file's image");
    return sink(out.data(), out.size());
}

std::optional<Error> EncodeHdf5At(const Table& t, const std::string& path) {
    std::lock_guard<std::mutex> lock(g_hdf5);
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    Handle fapl(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
    if (!fapl || H5Pset_fapl_sec2(fapl.id) < 0) return Failed("make " + path);
    Handle file(H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, fapl.id), H5Fclose);
    if (!file) return Failed("make " + path);
    if (auto e = WriteTable(file.id, t)) return e;
    // The close writes what is left of the metadata: its failure is the file's.
    const hid_t id = file.id;
    file.id = -1;
    if (H5Fclose(id) < 0) return Failed("finish " + path);
    return std::nullopt;
}

namespace {

// With g_hdf5 held.
std::optional<Error> DecodeHeld(const std::uint8_t* data, std::size_t size, Table& t) {
    t.clear();
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    const auto bad = [](const std::string& why) { return Refused(why); };
    if (size < 8 || std::memcmp(data, "\x89HDF\r\n\x1a\n", 8) != 0) return bad("hdf5: not an HDF5 file");
    Handle fapl(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
    if (!fapl || H5Pset_fapl_core(fapl.id, 1 << 20, 0) < 0 ||
        H5Pset_file_image(fapl.id, const_cast<std::uint8_t*>(data), size) < 0)
        return Failed("open a file in memory");
    Handle file(H5Fopen("ink.h5", H5F_ACC_RDONLY, fapl.id), H5Fclose);
    if (!file) return bad("hdf5: the file cannot be opened: it is damaged");
    H5G_info_t info;
    if (H5Gget_info(file.id, &info) < 0) return bad("hdf5: its root group cannot be read");
    if (info.nlinks > 4096) return bad("hdf5: " + Num(static_cast<std::int64_t>(info.nlinks)) + " datasets at its root");
    for (hsize_t k = 0; k < info.nlinks; ++k) {
        // Only what the root itself holds: a soft or external link would lead elsewhere, even out of the file.
        H5L_info_t link;
        if (H5Lget_info_by_idx(file.id, ".", H5_INDEX_NAME, H5_ITER_INC, k, &link, H5P_DEFAULT) < 0)
            return bad("hdf5: a name at its root cannot be read");
        if (link.type != H5L_TYPE_HARD) continue;
        char name[256] = {};
        const ssize_t length =
            H5Lget_name_by_idx(file.id, ".", H5_INDEX_NAME, H5_ITER_INC, k, name, sizeof name, H5P_DEFAULT);
        if (length < 0) return bad("hdf5: a name at its root cannot be read");
        if (static_cast<std::size_t>(length) >= sizeof name) continue;  // no column has a name that long
        Handle set(H5Dopen2(file.id, name, H5P_DEFAULT), H5Dclose);
        if (!set) continue;  // a group or anything else: not a column
        const std::string what = name;
        Handle type(H5Dget_type(set.id), H5Tclose);
        Handle space(H5Dget_space(set.id), H5Sclose);
        Handle dcpl(H5Dget_create_plist(set.id), H5Pclose);
        if (!type || !space || !dcpl) return bad(what + ": its type or shape cannot be read");
        const H5T_class_t cls = H5Tget_class(type.id);
        // Texts of variable length are not read (see above); their bytes are.
        if (cls == H5T_STRING && H5Tis_variable_str(type.id) != 0) continue;
        if (cls == H5T_VLEN) continue;
        if (H5Pget_layout(dcpl.id) != H5D_CONTIGUOUS || H5Pget_nfilters(dcpl.id) != 0 || H5Pget_external_count(dcpl.id) != 0)
            return bad(what + ": stored otherwise than in one piece of the file (chunked, filtered or outside it)");
        const H5S_class_t shapeClass = H5Sget_simple_extent_type(space.id);
        if (shapeClass != H5S_SCALAR && shapeClass != H5S_SIMPLE) return bad(what + ": a shape this reader does not take");
        const int ndims = H5Sget_simple_extent_ndims(space.id);
        if (ndims < 0 || ndims > 8) return bad(what + ": a shape this reader does not take");
        hsize_t dims[8] = {};
        if (H5Sget_simple_extent_dims(space.id, dims, nullptr) != ndims) return bad(what + ": its shape cannot be read");
        Column& c = t.emplace_back();
        c.name = what;
        std::uint64_t count = 1;
        for (int d = 0; d < ndims; ++d) {
            if (dims[d] != 0 && count > size / dims[d]) return bad(what + ": a shape beyond what the file can hold");
            count *= dims[d];
            c.shape.push_back(static_cast<std::int64_t>(dims[d]));
        }
        std::size_t item = H5Tget_size(type.id);
        hid_t mem = -1;
        if (cls == H5T_STRING) {
            if (item == 0 || item > 1u << 16) return bad(what + ": texts of a size this reader does not take");
            c.kind = 'T';
            mem = type.id;
        } else if (cls == H5T_INTEGER || cls == H5T_FLOAT) {
            mem = MemoryType(type.id, c);
            if (mem < 0) return bad(what + ": numbers of a type this reader does not take");
        } else {
            return bad(what + ": neither numbers nor texts");
        }
        // A contiguous dataset's values are bytes of the file: no more of them than it has.
        if (count > size / item) return bad(what + ": a shape beyond what the file can hold");
        std::string buf(count * item, '\0');
        if (count && H5Dread(set.id, mem, H5S_ALL, H5S_ALL, H5P_DEFAULT, buf.data()) < 0)
            return bad(what + ": its values cannot be read");
        if (c.kind != 'T') {
            c.bytes = std::move(buf);
            continue;
        }
        c.strings.resize(count);
        for (std::uint64_t j = 0; j < count; ++j) {
            const char* at = buf.data() + j * item;
            c.strings[j].assign(at, strnlen(at, item));
        }
    }
    // The texts of many values, from their bytes.
    for (const char* name : {"text", "char_text"})
        if (auto e = TextsFromBytes(t, name)) return e;
    return std::nullopt;
}

}  // namespace

std::optional<Error> DecodeHdf5(const std::uint8_t* data, std::size_t size, Table& t) {
    std::lock_guard<std::mutex> lock(g_hdf5);
    return DecodeHeld(data, size, t);
}

std::optional<Error> DecodeHdf5Apart(const std::uint8_t* data, std::size_t size, InkArrays& ink) {
    if (size < 8 || std::memcmp(data, "\x89HDF\r\n\x1a\n", 8) != 0) return Refused("hdf5: not an HDF5 file");
    // The child reads the file with the library and checks its columns; it
    // answers with 'N' and the words as an .npz, or 'E', the error's code and its text.
    const auto work = [&](const ChildSend& send) {
        Table t;
        InkArrays read;
        std::optional<Error> e = DecodeHeld(data, size, t);
        if (!e) e = FromTable(t, read);
        if (e) {
            const std::int32_t code = static_cast<std::int32_t>(e->code);
            send("E", 1) && send(&code, sizeof code) && send(e->text.data(), e->text.size());
            return;
        }
        t.clear();
        if (!send("N", 1)) return;
        EncodeNpz(WordTable(read), false, [&](const void* p, std::size_t n) -> std::optional<Error> {
            if (send(p, n)) return std::nullopt;
            return Error("the pipe is gone");
        });
    };
    // The words' columns are the file's values at most as wide, the texts four bytes a character.
    ChildLimits limits;
    limits.maxAnswer = 16 * static_cast<std::uint64_t>(size) + (1u << 20);
    limits.memory = (1ull << 30) + 32 * static_cast<std::uint64_t>(size);
    limits.cpuSeconds = 60 + static_cast<unsigned>(size >> 22);
    const ChildAnswer answer = RunInChild("the HDF5 library", limits, work, &g_hdf5);
    if (answer.error) return answer.error;
    const std::string& b = answer.bytes;
    if (b[0] == 'E' && b.size() >= 1 + sizeof(std::int32_t)) {
        std::int32_t code = 0;
        std::memcpy(&code, b.data() + 1, sizeof code);
        // Only the codes the child's readers give.
        const ErrorCode given = static_cast<ErrorCode>(code) == ErrorCode::SystemFailed ? ErrorCode::SystemFailed
                                                                                        : ErrorCode::ImportRefused;
        return Error(given, b.substr(1 + sizeof code));
    }
    if (b[0] != 'N') return Refused("the HDF5 library could not read the file (its answer is damaged)");
    Table t;
    if (auto e = DecodeNpz(reinterpret_cast<const std::uint8_t*>(b.data()) + 1, b.size() - 1, t)) return e;
    return FromTable(t, ink);
}

}  // namespace virko::ink_table
