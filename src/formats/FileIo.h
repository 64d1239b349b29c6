#pragma once
// All file access of the program: regular files only (a FIFO or a device
// never blocks or floods the program), sizes checked before anything is read,
// and every failure returned as a value. What a rewrite does is written once
// here (FileIo.cpp); the calls of one operating system are behind CFile and
// CFileOps, in a file of their own (FileIoPosix.cpp).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Error.h"

namespace virko {


// An owned block of bytes from the C heap, so that it can grow in place.
struct FreeBytes {
    void operator()(std::uint8_t* p) const;
};
using ByteBuffer = std::unique_ptr<std::uint8_t[], FreeBytes>;
// n bytes, not zeroed; empty when there is no memory for them.
ByteBuffer AllocateBytes(std::size_t n);
// Makes `b` hold n bytes, keeping what it held; false (and `b` unchanged) without memory.
bool GrowBytes(ByteBuffer& b, std::size_t n);

// A whole file in memory. The buffer is not zero-filled first: the read writes every byte.
struct FileBytes {
    ByteBuffer data;
    std::size_t size = 0;
};

enum class Access { ReadOnly, ReadWrite };

// What tells one file apart from another and from itself at another time.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t modifiedNs = 0;  // time of the last change of its content
    std::int64_t changedNs = 0;   // time of the last change of its inode (a link, a rename, its permissions)
    bool operator==(const FileIdentity&) const = default;
};

// The suffix of every temporary file the program makes beside the file it
// becomes, so that what a killed run left can be told from anything else.
inline constexpr char kTemporarySuffix[] = ".readvirko-tmp";

// An open file of the system as the calls of CFileOps take it: a descriptor on a
// POSIX system, a handle on another. Nothing above FileIo looks inside it.
class SysFile {
public:
    SysFile() = default;
    explicit operator bool() const { return m_value != kNone; }
    friend bool operator==(SysFile a, SysFile b) { return a.m_value == b.m_value; }
    // For the one file of each system that makes and uses them (FileIoPosix.cpp).
    static SysFile FromNative(std::intptr_t value) {
        SysFile f;
        f.m_value = value;
        return f;
    }
    std::intptr_t Native() const { return m_value; }

private:
    static constexpr std::intptr_t kNone = -1;
    std::intptr_t m_value = kNone;
};

// What a call of the system says: nothing when it did what it was asked,
// else the system's own number for its error, which ErrorFromSystem names and
// the predicates below tell apart. True when the call failed.
struct SysError {
    int code = 0;
    explicit operator bool() const { return code != 0; }
};
// The errors the portable protocol acts upon, as each system spells them.
bool IsNotFound(SysError e);      // nothing at that name
bool IsTaken(SysError e);         // something is at a name that had to be new
bool IsBusy(SysError e);          // a lock another holds
bool IsUnsupported(SysError e);   // a call this system or file system does not have
bool IsNoHardLinks(SysError e);   // a file system without a second name for a file
bool IsNoLink(SysError e);        // ReadLink of a name that is no symbolic link
bool IsReadOnlyFileSystem(SysError e);  // a write refused because the whole file system is read-only
bool IsNoPermission(SysError e);  // a write the file's or the folder's permissions refuse
SysError ShortWrite();            // a write that wrote nothing, or an early end of a file

// The system's error as a failure of the file `path`.
Error ErrorFromSystem(SysError err, const std::string& path);
// "PATH: reason", in English, for the command-line tools.
std::string IoErrorText(const Error& e);

// Reads the whole regular file at `path`. With ReadWrite the file must also
// be writable, as the application requires of the files it may rewrite.
std::optional<Error> ReadWholeFile(const std::string& path, std::uint64_t maxSize, Access access, FileBytes& out);

// What the file at `path` is now (through links); nothing when there is none.
std::optional<FileIdentity> IdentityOf(const std::string& path);
// Whether `path` names anything at all (a file, a folder, a dangling link...).
bool PathExists(const std::string& path);
// Removes the file `path`; false when it could not.
bool RemoveFile(const std::string& path);

// An open regular file; move-only, closed by its destructor.
class CFile {
public:
    enum class Mode {
        ReadOnly,    // existing file
        ReadWrite,   // existing file
        AppendRead,  // created empty when missing; writes go to the end
        CreateNew,   // must not exist yet; read and write
        Replace,     // created, or emptied when it exists; read and write
    };

    CFile() = default;
    ~CFile();
    CFile(CFile&& other) noexcept;
    CFile& operator=(CFile&& other) noexcept;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    static std::optional<Error> Open(const std::string& path, Mode mode, CFile& out);

    explicit operator bool() const { return static_cast<bool>(m_file); }
    const std::string& Path() const { return m_path; }
    void Close();

    // Current length; -1 when it cannot be told.
    std::int64_t Size() const;
    // Exactly n bytes at `offset`; false when they are not all there.
    bool ReadAt(std::int64_t offset, void* buf, std::size_t n) const { return ReadAt(offset, buf, n, nullptr); }
    // The same, telling in `done` how many bytes it read before it stopped.
    bool ReadAt(std::int64_t offset, void* buf, std::size_t n, std::size_t* done) const;
    bool WriteAt(std::int64_t offset, const void* data, std::size_t n);
    // Cuts the file to `size` bytes.
    bool Truncate(std::int64_t size);
    // Writes at the end; `at` receives the offset the data starts at.
    bool Append(const void* data, std::size_t n, std::int64_t* at = nullptr);
    // The whole file into `out`, refused when larger than `maxSize`.
    std::optional<Error> ReadAll(std::uint64_t maxSize, FileBytes& out) const;
    // What the file is now; size -1 when it cannot be told.
    FileIdentity Identity() const;
    // Its content on the disk before this returns.
    bool Sync();
    // The error of the last call that failed (ReadAt, WriteAt, Truncate, Append, Sync).
    SysError LastError() const { return m_error; }

    enum class Lock { Held, Busy, Failed };
    // The lock that keeps a second writer off what the file belongs to
    // (docs/platform.md): held until the file is closed or the process ends in
    // any way; never waits.
    Lock TryLock();
    // Takes over an open file of the system, as the file `path`.
    void Adopt(SysFile file, std::string path);
    // Gives the file up unclosed; an empty SysFile when none is open.
    SysFile Release();

private:
    SysFile m_file;
    std::string m_path;
    mutable SysError m_error;
};

// The system calls of the file protocols below, so that tests can make any
// of them fail; each says how it went as a SysError.
class CFileOps {
public:
    virtual ~CFileOps() = default;
    // Creates a new file named `pattern` with its last "XXXXXX" made unique
    // (a link at that name is never followed), readable by its owner alone;
    // `file` is open to read and write, `path` its name.
    virtual SysError CreateUnique(const std::string& pattern, std::string& path, SysFile& file);
    // Creates the file `path`, which must not exist (nor a link at it), with the
    // permissions a new file gets, open to read and write.
    virtual SysError CreateNew(const std::string& path, SysFile& file);
    // Writes at the file's position; `written` says how much went (perhaps less than n).
    virtual SysError Write(SysFile file, const void* data, std::size_t n, std::size_t& written);
    virtual SysError Sync(SysFile file);
    virtual SysError SetMode(SysFile file, unsigned mode);
    // Closes the file whatever it says: an error means a write may not have reached the disk.
    virtual SysError Close(SysFile file);
    virtual SysError Link(const std::string& from, const std::string& to);
    virtual SysError Rename(const std::string& from, const std::string& to);
    // A rename that fails (IsTaken) when anything is at `to`, or
    // IsUnsupported where the system or the file system has none.
    virtual SysError RenameNoReplace(const std::string& from, const std::string& to);
    virtual SysError Remove(const std::string& path);
    virtual SysError SyncFolder(const std::string& folder);
    // Copies n bytes of `from` (from its start) to the end of `to`.
    virtual SysError CopyPrefix(SysFile from, SysFile to, std::uint64_t n);
    // The file `path`, open to read.
    virtual SysError Open(const std::string& path, SysFile& file);
    // Whether `path` is a regular file that may be written, and its mode.
    virtual SysError CheckWritable(const std::string& path, bool& regular, unsigned& mode);
    // What is at the name `path` itself, a link not followed (IsNotFound for nothing).
    virtual SysError StatName(const std::string& path, bool& link, bool& regular);
    // The text of the symbolic link `path` (IsNoLink when it is none).
    virtual SysError ReadLink(const std::string& path, std::string& text);
    virtual SysError SizeOf(SysFile file, std::int64_t& size);
    // The lock of CFile::TryLock (IsBusy when another holds it).
    virtual SysError Lock(SysFile file);
    // The names in `folder` (without "." and "..").
    virtual SysError ListFolder(const std::string& folder, std::vector<std::string>& names);
    // Whether this process may write the file or folder `path` (what a
    // rewrite needs: the file, and its folder for the files made beside it).
    virtual SysError MayWrite(const std::string& path);
    // The longest name a file may have in `folder`.
    virtual long NameMax(const std::string& folder);
    // Makes the folder `path`, which must not exist, with the permissions a new folder gets.
    virtual SysError MakeFolder(const std::string& path);
    // Gives `from` the name `to` and `to` the name `from` in one step.
    virtual SysError Exchange(const std::string& from, const std::string& to);
    // Removes `path` and, when it is a folder, all it holds (links not followed).
    virtual SysError RemoveAll(const std::string& path);
    // The lock of CFile::TryLock on the folder `folder`, held by `held` open on it.
    virtual SysError LockFolder(const std::string& folder, SysFile& held);

    static CFileOps& System();
};

// Replaces the content of the existing, writable file `path` with `n` bytes,
// keeping the previous content as "<path>.bak". At every moment `path` holds either
// its complete old or its complete new content; on failure it holds the old
// one and no temporary file is left behind.
//
// A symbolic link at `path` is followed to the file it finally names, and all
// of the work is done there: that file is replaced, its backup (a real file)
// is "<that file>.bak", and the link stays as it was. A link to nothing, or
// links that go round in a circle, are errors and nothing is written.
//
// With `locked`, the new file is locked before it takes the file's name, and
// `locked` holds it open afterwards: a lock on the file stays unbroken
// across the rewrite. On failure `locked` is left as it was.
std::optional<Error> RewriteWithBackup(const std::string& path, const std::uint8_t* data, std::size_t n,
                                         CFileOps& ops = CFileOps::System(), CFile* locked = nullptr);

// The same for a file that grows: its new content is the first `keep` bytes
// of what it holds now, followed by `n` bytes. The kept part is copied inside
// the system, not through the program's memory. Fails when the file is
// shorter than `keep`.
std::optional<Error> AppendWithBackup(const std::string& path, std::uint64_t keep, const std::uint8_t* data,
                                        std::size_t n, CFileOps& ops = CFileOps::System());

// The name of the backup a rewrite keeps.
std::string BackupPathOf(const std::string& path);

// The folder of `path` ("." for a bare name).
std::string FolderOf(const std::string& path);

// The file `path` finally names through its symbolic links (`path` itself
// when it is no link, or when nothing is there). A link to nothing, or links
// that go round in a circle, are errors.
std::optional<Error> ResolveLinks(const std::string& path, std::string& file, CFileOps& ops = CFileOps::System());

// `name` when it has at most `room` bytes; else its first bytes followed by
// "~" and eight hexadecimal digits of a hash (FNV-1a, 32 bits) of the whole
// name, `room` bytes in all: a name made from another one that the folder's
// limit would refuse, still told apart from the names made from others.
std::string NameWithin(const std::string& name, std::size_t room);

// The pattern of a temporary file beside `finalPath`:
// "FOLDER/.NAME.XXXXXX.readvirko-tmp", for CFileOps::CreateUnique. A NAME
// too long for the folder's limit with the rest is cut and followed by "~"
// and eight hexadecimal digits of a hash of the whole name.
std::string TemporaryPatternFor(const std::string& finalPath, CFileOps& ops = CFileOps::System());
// Whether `name`, a name in the folder of `finalPath`, is one of its temporary files.
bool IsTemporaryOf(const std::string& name, const std::string& finalPath, CFileOps& ops = CFileOps::System());
// Removes the temporary files a killed run left beside `finalPath` (links
// followed to the file they name): nobody else may be writing that file.
// The first that cannot be removed is the error; the others are still tried.
std::optional<Error> RemoveTemporariesOf(const std::string& finalPath, CFileOps& ops = CFileOps::System());

// The new content of a file, complete and on the disk under a temporary name
// beside it, ready to take its place: the first phase of a rewrite.
struct Replacement {
    std::string named;   // the path asked for
    std::string target;  // the file it replaces: that path through its links
    std::string fresh;   // the temporary file
    unsigned mode = 0;   // the target's permissions, which the new file has
    SysFile locked;      // the new file open and locked, when asked for
};
// `keep`: the first that many bytes of the file come before `data` (copied
// inside the system), as AppendWithBackup does; nothing: `data` alone.
std::optional<Error> PrepareReplacement(const std::string& path, std::optional<std::uint64_t> keep,
                                          const std::uint8_t* data, std::size_t n, bool lock, CFileOps& ops,
                                          Replacement& out);
// Gives the prepared file up: its open file closed, its temporary file
// removed. False when the temporary file could not be removed.
bool DiscardReplacement(Replacement& r, CFileOps& ops);
// The second phase: the present content of `target` becomes "<target>.bak"
// in one step, as a second link to it (or a copy where links fail). The
// target itself is not touched.
std::optional<Error> KeepBackup(const std::string& target, unsigned mode, CFileOps& ops);

// A file written beside its final name and put there only when whole; it
// never follows a link at the name. Destroyed unpublished, it leaves nothing.
class NewFile {
public:
    enum class Existing { Refuse, Replace };
    NewFile() = default;
    // The same, its system calls made through `ops`.
    explicit NewFile(CFileOps& ops) : m_ops(&ops) {}
    ~NewFile();  // removes the temporary file when not published
    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&& other) noexcept;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Creates the temporary file beside `finalPath` (TemporaryPatternFor, with
    // the permissions a new file gets). Refuse: fails (Exists) when anything,
    // even a dangling link, is at finalPath. Replace: fails when a link
    // (IsLink) or anything but a regular file (NotRegular) is there. A file
    // created before is given up first.
    std::optional<Error> Create(const std::string& finalPath, Existing existing);
    // Appends at the end of the file; the error names the final path. After a
    // failure the temporary file is gone and nothing can be published.
    std::optional<Error> Write(const void* data, std::size_t n);
    // The bytes Write has written.
    std::int64_t Written() const { return m_written; }
    // The open temporary file, for writers that need offsets (WriteAt/ReadAt).
    CFile& File() { return m_file; }
    // Closes it (after an fsync when `sync`) and puts it at the final name:
    // Refuse without ever replacing what is there (Exists), Replace by a
    // rename after checking again that no link or non-regular file is at the
    // name. Then the folder is synced when `sync`. On failure nothing is at
    // the final name that was not there before, and the temporary file is gone.
    std::optional<Error> Publish(bool sync = false);
    const std::string& FinalPath() const { return m_final; }
    // The temporary file while there is one.
    const std::string& TemporaryPath() const { return m_temp; }
    Existing ExistingMode() const { return m_existing; }
    // Closes the temporary file (after an fsync), for a caller that puts it at
    // its name itself (a change of several files); it stays this file's to
    // remove until Released.
    std::optional<Error> Complete();
    // The temporary file is no longer this file's: it took its name elsewhere.
    void Released() { m_temp.clear(); }

private:
    // Closes and removes the temporary file.
    void Abandon();
    std::optional<Error> PutInPlace();

    CFileOps* m_ops = &CFileOps::System();
    CFile m_file;
    std::string m_final;
    std::string m_temp;  // empty when there is no temporary file
    Existing m_existing = Existing::Refuse;
    std::int64_t m_written = 0;
};

// A folder filled beside its final name and put there only when whole:
// `Path()` is where its files are written. Destroyed unpublished, it leaves
// nothing.
class NewFolder {
public:
    NewFolder() = default;
    explicit NewFolder(CFileOps& ops) : m_ops(&ops) {}
    ~NewFolder();  // removes the temporary folder and what it holds when not published
    NewFolder(NewFolder&& other) noexcept;
    NewFolder& operator=(NewFolder&&) = delete;
    NewFolder(const NewFolder&) = delete;

    // Makes the temporary folder beside `finalPath` (TemporaryPatternFor).
    std::optional<Error> Create(const std::string& finalPath);
    const std::string& Path() const { return m_temp; }
    // Puts it at its name. A folder there is replaced in one step, after
    // `mayReplace` (when given) said nothing against it, and then removed:
    // what cannot be removed of it is the error (the new folder has its name).
    std::optional<Error> Publish(const std::function<std::optional<Error>(const std::string& there)>& mayReplace = {});
    // Removes the temporary folder now; what cannot be removed is the error.
    std::optional<Error> Abandon();

private:
    CFileOps* m_ops = &CFileOps::System();
    std::string m_final, m_temp;
};

// The system's lock on a folder, that one program at a time writes into it;
// held until Release, the destructor or the end of the process.
class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock() { Release(); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    // Takes it; HeldByAnother when another holds it.
    std::optional<Error> Take(const std::string& folder, CFileOps& ops = CFileOps::System());
    void Release();

private:
    CFileOps* m_ops = nullptr;
    SysFile m_held;
};

// Removes every temporary file and folder a stopped program left beside
// `finalPath` (RemoveTemporariesOf, folders included).
std::optional<Error> RemoveTemporaryTreesOf(const std::string& finalPath, CFileOps& ops = CFileOps::System());

// A whole file at once through NewFile.
std::optional<Error> WriteNewFile(const std::string& finalPath, const void* data, std::size_t n,
                                    NewFile::Existing existing, bool sync = false);

}  // namespace virko
