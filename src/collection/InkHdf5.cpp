// HDF5 with Debian's libhdf5: one dataset per column at the file's root,
// made and read in memory through the core driver's file image.

#include <hdf5.h>

#include <cstring>
#include <mutex>

#include "InkTable.h"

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

}  // namespace

std::optional<Error> EncodeHdf5(const Table& t, std::string& out) {
    std::lock_guard<std::mutex> lock(g_hdf5);
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    Handle fapl(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
    if (!fapl || H5Pset_fapl_core(fapl.id, 1 << 20, 0) < 0) return Failed("make a file in memory");
    Handle file(H5Fcreate("ink.h5", H5F_ACC_TRUNC, H5P_DEFAULT, fapl.id), H5Fclose);
    if (!file) return Failed("make a file in memory");
    Handle text(H5Tcopy(H5T_C_S1), H5Tclose);
    if (!text || H5Tset_size(text.id, H5T_VARIABLE) < 0 || H5Tset_cset(text.id, H5T_CSET_UTF8) < 0)
        return Failed("make a text type");
    for (const Column& c : t) {
        std::vector<hsize_t> dims(c.shape.begin(), c.shape.end());
        Handle space(c.shape.empty() ? H5Screate(H5S_SCALAR)
                                     : H5Screate_simple(static_cast<int>(dims.size()), dims.data(), nullptr),
                     H5Sclose);
        const hid_t type = c.kind == 'T' ? text.id : FileType(c);
        Handle set(H5Dcreate2(file.id, c.name.c_str(), type, space.id, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
                   H5Dclose);
        if (!space || !set) return Failed("make the dataset " + c.name);
        if (c.Count() == 0) continue;
        herr_t rc;
        if (c.kind == 'T') {
            std::vector<const char*> p;
            for (const std::string& s : c.strings) p.push_back(s.c_str());
            rc = H5Dwrite(set.id, text.id, H5S_ALL, H5S_ALL, H5P_DEFAULT, p.data());
        } else {
            rc = H5Dwrite(set.id, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, c.bytes.data());
        }
        if (rc < 0) return Failed("write the dataset " + c.name);
    }
    if (H5Fflush(file.id, H5F_SCOPE_GLOBAL) < 0) return Failed("finish the file");
    const ssize_t size = H5Fget_file_image(file.id, nullptr, 0);
    if (size < 0) return Failed("take the file's image");
    out.resize(static_cast<std::size_t>(size));
    if (H5Fget_file_image(file.id, out.data(), out.size()) != size) return Failed("take the file's image");
    return std::nullopt;
}

std::optional<Error> DecodeHdf5(const std::uint8_t* data, std::size_t size, Table& t) {
    t.clear();
    std::lock_guard<std::mutex> lock(g_hdf5);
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
    // What one dataset may hold: no more than the file could, packed at the most.
    const std::uint64_t most = std::max<std::uint64_t>(1u << 20, 64ull * size);
    for (hsize_t k = 0; k < info.nlinks; ++k) {
        char name[256] = {};
        if (H5Lget_name_by_idx(file.id, ".", H5_INDEX_NAME, H5_ITER_INC, k, name, sizeof name, H5P_DEFAULT) < 0)
            return bad("hdf5: a name at its root cannot be read");
        Handle set(H5Dopen2(file.id, name, H5P_DEFAULT), H5Dclose);
        if (!set) continue;  // a group or anything else: not a column
        Handle type(H5Dget_type(set.id), H5Tclose);
        Handle space(H5Dget_space(set.id), H5Sclose);
        if (!type || !space) return bad(std::string(name) + ": its type or shape cannot be read");
        const int ndims = H5Sget_simple_extent_ndims(space.id);
        if (ndims < 0 || ndims > 8) return bad(std::string(name) + ": a shape this reader does not take");
        hsize_t dims[8] = {};
        H5Sget_simple_extent_dims(space.id, dims, nullptr);
        Column& c = t.emplace_back();
        c.name = name;
        std::uint64_t count = 1;
        for (int d = 0; d < ndims; ++d) {
            if (dims[d] != 0 && count > most / dims[d]) return bad(c.name + ": a shape beyond what the file can hold");
            count *= dims[d];
            c.shape.push_back(static_cast<std::int64_t>(dims[d]));
        }
        const H5T_class_t cls = H5Tget_class(type.id);
        const std::size_t item = H5Tget_size(type.id);
        if (cls == H5T_STRING) {
            c.kind = 'T';
            if (count > most / 16) return bad(c.name + ": a shape beyond what the file can hold");
            c.strings.resize(count);
            if (count == 0) continue;
            if (H5Tis_variable_str(type.id) > 0) {
                Handle mem(H5Tcopy(H5T_C_S1), H5Tclose);
                H5Tset_size(mem.id, H5T_VARIABLE);
                H5Tset_cset(mem.id, H5T_CSET_UTF8);
                std::vector<char*> p(count, nullptr);
                if (H5Dread(set.id, mem.id, H5S_ALL, H5S_ALL, H5P_DEFAULT, p.data()) < 0)
                    return bad(c.name + ": its texts cannot be read");
                for (std::uint64_t j = 0; j < count; ++j)
                    if (p[j]) c.strings[j] = p[j];
                H5Dvlen_reclaim(mem.id, space.id, H5P_DEFAULT, p.data());
            } else {
                if (item == 0 || item > 1u << 16 || count > most / item) return bad(c.name + ": texts of a size this reader does not take");
                std::string buf(count * item, '\0');
                if (H5Dread(set.id, type.id, H5S_ALL, H5S_ALL, H5P_DEFAULT, buf.data()) < 0)
                    return bad(c.name + ": its texts cannot be read");
                for (std::uint64_t j = 0; j < count; ++j) {
                    std::string s = buf.substr(j * item, item);
                    s.resize(std::strlen(s.c_str()));
                    c.strings[j] = s;
                }
            }
            continue;
        }
        if (cls != H5T_INTEGER && cls != H5T_FLOAT) return bad(c.name + ": neither numbers nor texts");
        if (!(item == 1 || item == 2 || item == 4 || item == 8) || (cls == H5T_FLOAT && item < 4))
            return bad(c.name + ": numbers of a size this reader does not take");
        if (count > most / item) return bad(c.name + ": a shape beyond what the file can hold");
        c.kind = cls == H5T_FLOAT ? 'f' : H5Tget_sign(type.id) == H5T_SGN_2 ? 'i' : 'u';
        c.item = item;
        // Read as the same type in memory: the values as stored, converted by no one.
        Column probe = c;
        const hid_t mem = FileType(probe);
        c.bytes.resize(count * item);
        if (count && H5Dread(set.id, mem, H5S_ALL, H5S_ALL, H5P_DEFAULT, c.bytes.data()) < 0)
            return bad(c.name + ": its values cannot be read");
    }
    return std::nullopt;
}

}  // namespace virko::ink_table
