#pragma once
// A new collection written from its first entry to its last: the demo, the
// proposed segmentation of virkotool segment, and imported samples. Each file
// is written under a temporary name beside its own; records and blocks go to
// the end of the data and SGM files as words are added, the index entries
// and SDX records behind them, and the counts last. Only Finish puts the
// files at their names, all of them as one change of the collection's
// journal (Change.h): a writer stopped, failing or killed half way leaves
// nothing under the names (what a kill left is undone by the next open or
// the next writer of that name), and its temporary files go with it.
//
// From Create to its end the writer holds the collection's journal, so that
// two writers of one collection exclude each other; replacing a collection,
// it also holds the lock a window holds on its index, and is refused while
// a window has it open.

#include <cstdint>
#include <optional>
#include <vector>

#include "collection/Change.h"
#include "collection/FileSet.h"
#include "formats/FileIo.h"
#include "formats/SgmFile.h"
#include "formats/WordRecord.h"

namespace virko {

class CollectionWriter {
public:
    struct Parts {
        bool words = true;          // the index and data files
        bool segmentation = false;  // the SDX and SGM files
    };
    using Existing = NewFile::Existing;

    CollectionWriter() = default;
    CollectionWriter(const CollectionWriter&) = delete;
    CollectionWriter& operator=(const CollectionWriter&) = delete;

    // Starts the files of the parts. Refuse: anything at one of their names
    // (even a link) fails it, and Finish never puts a file over one that came
    // since. Replace: regular files of those names are replaced at Finish,
    // each one's old content kept as "%s.bak", a link or anything else fails
    // it. Another writer of the collection, or a window holding it, fails it
    // (ErrorCode::HeldByAnother). A writer of segmentation alone names its journal
    // after the SDX file when `set` has no index path.
    std::optional<Error> Create(const FileSet& set, Parts parts, Existing existing = Existing::Refuse);
    // The next entry: its record (the bytes of a WordRecord) at the end of
    // the data file, then its entry. With segmentation its block comes too,
    // for a leading run of entries: once one came without a block (a set
    // still being segmented), none after it may have one, as the SDX records
    // follow the entries in order.
    std::optional<Error> AddWord(const std::vector<std::uint8_t>& record, std::int32_t oswNumber,
                                   const SgmWord* block = nullptr, std::uint8_t state = 0);
    // The same for a record not yet encoded: its bytes are made where they
    // are written, without a copy of them first.
    std::optional<Error> AddWord(const WordRecord& record, std::int32_t oswNumber, const SgmWord* block = nullptr,
                                   std::uint8_t state = 0);
    // The segmentation of the next entry alone, for a writer of segmentation
    // only: the block's bytes at the end of the SGM file, then its record.
    std::optional<Error> AddSegmentation(std::int32_t oswNumber, const std::vector<std::uint8_t>& block);
    // The counts, each file on the disk, and the files at their names, in one
    // change. When Refuse finds a name taken, nothing is put at any name.
    std::optional<Error> Finish();
    // What failed after Finish committed the files (they are whole).
    const std::vector<Error>& Warnings() const { return m_warnings; }
    // Finish failed and could not undo all it had done: the journal stays,
    // and the next open of the collection (or its next writer) undoes it.
    bool Pending() const { return m_bPending; }

    std::int64_t Entries() const { return m_nEntries; }
    std::int64_t Records() const { return m_nRecords; }
    // Bytes written so far, over all files.
    std::int64_t BytesWritten() const { return m_nWritten; }

private:
    // A file written front to back through a buffer.
    struct Out {
        NewFile file;
        std::vector<std::uint8_t> pending;
        std::int64_t length = 0;  // what it holds with its pending bytes
    };
    std::optional<Error> Put(Out& out, const std::uint8_t* data, std::size_t n);
    // The next entry, whose record `put` puts at the end of the data file.
    template <class PutRecord>
    std::optional<Error> AddEntry(std::int32_t oswNumber, const SgmWord* block, std::uint8_t state, PutRecord put);
    std::optional<Error> Flush(Out& out);
    std::optional<Error> Failed(Out& out);
    // Gives up every file: nothing is left of them.
    void Abandon();

    Parts m_parts;
    Existing m_existing = Existing::Refuse;
    Change m_change;  // taken at Create, committed at Finish
    CFile m_lock;     // Replace: the index of the collection replaced, locked
    std::vector<Error> m_warnings;
    bool m_bPending = false;
    Out m_idx, m_dat, m_sdx, m_sgm;
    std::int64_t m_nEntries = 0;
    std::int64_t m_nRecords = 0;
    std::int64_t m_nWritten = 0;
    bool m_bFailed = false;
    bool m_bBlocksEnded = false;  // an entry came without a block
};

}  // namespace virko
