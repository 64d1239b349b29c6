#pragma once
// A change of several files of one collection, committed whole or not at
// all, through any crash. Its rollback journal, "NAME.IDX-journal" beside the
// index, names every file the change touches with what it was before and
// where its previous bytes are; it is on the disk before the first of them
// changes, and its removal is the commit point. Whatever was done before that
// is undone from the journal alone, by the next open that may write (or
// `virkotool recover`). docs/journal.md describes the file and the steps.
//
// The journal is also the change's lock: its writer holds an advisory lock
// of the system on it, so that a journal nobody holds is a change that
// stopped, and one somebody holds is a change under way, which only that
// writer may finish or undo.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "collection/FileSet.h"
#include "formats/FileIo.h"

namespace virko {

// "NAME.IDX-journal" beside the index file (NAME.IDX shortened as NameWithin
// does when the folder's limit would refuse the name).
std::string JournalPathOf(const std::string& idxPath);

// What a journal beside a collection says about its files.
enum class JournalState {
    None,        // no journal: the files are whole
    Reserved,    // a writer holds it and has changed nothing yet: the files are whole
    InProgress,  // a writer holds it and is changing the files: wait for it
    Unfinished,  // nobody holds it and it names changes: a change stopped half way
    Void,        // nobody holds it and it names nothing (stopped before its first change)
};
JournalState InspectJournal(const std::string& journalPath);

// Waits (a little) for a change under way to end; the state it found last.
JournalState AwaitJournal(const std::string& journalPath, int milliseconds);
// How long a reader waits for another program's change to end: changes take
// milliseconds once prepared, so this is a writer that stopped being heard.
inline constexpr int kJournalWaitMs = 3000;

struct Recovery {
    JournalState found = JournalState::None;
    bool rolledBack = false;       // files were put back as they were before the change
    std::optional<Error> error;  // it could not be undone (or the journal is not ours): it stays
};

// Undoes the change a journal nobody holds describes, and removes the journal;
// a journal a writer holds is left alone (found InProgress or Reserved). Only
// the files of `set` and the SDX and SGM named after its index (links
// followed), their backups and their temporary files are ever touched: a journal naming anything else is refused. When the index
// file is put back and `index` is given, the file put back is locked before it
// takes the name and `index` holds it afterwards, as a window holds its index.
Recovery RecoverJournal(const std::string& journalPath, const FileSet& set, CFile* index = nullptr,
                        CFileOps& ops = CFileOps::System());

// One change. Begin takes the journal; the steps prepare everything that can
// be prepared beside the files (new content under temporary names) without
// touching them; Commit writes the journal, makes the changes in the order
// of the steps and removes the journal. Destroyed uncommitted, it undoes
// whatever it did and leaves no temporary file.
class Change {
public:
    explicit Change(CFileOps& ops = CFileOps::System()) : m_ops(&ops) {}
    ~Change();
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;

    // Takes "NAME.IDX-journal" for the collection `set`: created new and
    // locked. A journal left by a change that stopped is rolled back first
    // (`recovered` tells; `index` as for RecoverJournal); one another writer
    // holds fails (ErrorCode::HeldByAnother).
    std::optional<Error> Begin(const FileSet& set, bool* recovered = nullptr, CFile* index = nullptr);

    // The existing file `path` gets `n` bytes as its content, its old one kept
    // as "%s.bak". With `locked`, the new file is locked before it takes the
    // name and `locked` holds it once the change is committed.
    std::optional<Error> Rewrite(const std::string& path, const std::uint8_t* data, std::size_t n,
                                   CFile* locked = nullptr);
    // The same, the new content being the first `keep` bytes of the old one
    // followed by `n` bytes.
    std::optional<Error> RewriteGrowing(const std::string& path, std::uint64_t keep, const std::uint8_t* data,
                                          std::size_t n);
    // `bytes` written at `at` into the open file `file` (of the path `path`)
    // in place; undone by cutting the file to its length before the change and
    // writing back the bytes the writes covered.
    std::optional<Error> WriteInPlace(CFile& file, const std::string& path, std::int64_t at,
                                        std::vector<std::uint8_t> bytes);
    // A new file, written whole (not yet published), put at its name: with
    // Refuse never over anything; with Replace an existing file's content is
    // kept as "%s.bak".
    std::optional<Error> Publish(NewFile& file);

    struct Result {
        // Not committed: every file is as it was, unless `pending`.
        std::optional<Error> error;
        // Not committed, and the undo failed as well: the journal stays, and
        // the next open that may write undoes the change.
        bool pending = false;
        // Committed, but something after the commit point failed.
        std::vector<Error> warnings;
        bool Committed() const { return !error; }
    };
    Result Commit();
    // Gives the change up before its commit: whatever it did is undone and
    // its journal goes; the change may Begin again.
    void Abandon();

    // One file's part of the change, and what is known of the file before it.
    struct Step {
        enum class Kind { Rewrite, InPlace, Create };
        Kind kind = Kind::Rewrite;
        std::string target;       // the file changed (links followed)
        std::string named;        // the path it was asked by
        Replacement fresh;        // Rewrite: the new content beside it
        NewFile* file = nullptr;  // Create, and Rewrite of a published file
        CFile* locked = nullptr;  // Rewrite: who holds the new file
        FileIdentity before, backup, made;
        bool backupKept = false;
        bool linked = false;  // Create: published by a second name, the temporary one still there
        CFile* open = nullptr;  // InPlace: the open file
        std::vector<std::pair<std::int64_t, std::vector<std::uint8_t>>> writes, covered;
    };

private:
    std::optional<Error> Prepared(std::optional<Error> error);
    std::string Record() const;
    // Puts every file back; the first failure in `error`.
    bool Undo(std::optional<Error>& error);
    // Before anything was changed, or once undone: the temporary files and
    // the journal go. False when the journal could not be removed.
    bool Discard();

    CFileOps* m_ops;
    FileSet m_set;
    std::string m_journal;
    CFile m_journalFile;
    std::vector<Step> m_steps;
    bool m_bFailed = false;
};

}  // namespace virko
