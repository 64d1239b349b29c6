#pragma once
// A collection read a piece at a time, for the commands that go through
// whole collections: what its files say of themselves, then its entries one
// by one, each with its record and its segmentation as far as they can be
// read. It never writes and never locks, so memory stays flat whatever the
// size of the collection, and slices of one collection can be read on
// several threads at once, each by a reader of its own.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "collection/Change.h"
#include "collection/FileSet.h"
#include "formats/CurrentWord.h"
#include "formats/DatFile.h"
#include "formats/FileIo.h"
#include "formats/IdxStruct.h"
#include "formats/ReadWindow.h"
#include "formats/SdxFile.h"
#include "formats/SgmFile.h"

namespace virko {

// What a collection's files say of themselves, read once before its entries.
struct CollectionShape {
    FileSet set;
    bool idxOpen = false;  // the index file could be opened
    std::int64_t idxSize = 0;
    bool countRead = false;  // it is long enough to hold its count
    std::int32_t count = 0;
    // The entries to read: the count, or the whole entries the file holds
    // when the count is negative or more than that.
    std::int64_t entries = 0;
    bool datOpen = false;
    std::int64_t datSize = 0;
    // Segmentation, for a set that has it: the SDX file when it could be
    // opened, and the SGM file when the SDX counts records that are there.
    bool sdxOpen = false;
    SdxState sdx;
    std::int64_t sdxRecords = 0;  // the records that are counted and there
    bool sgmTried = false;
    bool sgmOpen = false;
    std::int64_t sgmSize = 0;
    // Why a file could not be opened; for the SDX file only when it is there.
    // A change of the collection under way (ErrorCode::HeldByAnother) or stopped
    // half way (ErrorCode::UnfinishedChange), named by its journal, is the index's:
    // nothing is read of files that are partly old and partly new.
    std::optional<Error> idxError, datError, sdxError, sgmError;

    // The collection of `indexPath`, its paths derived as the application derives them.
    static CollectionShape Measure(const std::string& indexPath);
    // Whole entries after the header, counted or not.
    std::int64_t Fits() const;
};

// One entry as far as it could be read.
struct EntryRead {
    std::int64_t entry = 0;
    IdxStruct index;

    enum class Record {
        NotRead,       // there is no data file to read it from
        Outside,       // its offset lies outside the data file
        ReadFailed,    // the system could not read it
        Truncated,     // it runs past the end of the data file
        OverCapacity,  // it holds more than the application takes
        Ok,
    };
    Record record = Record::NotRead;
    CapacityFault capacity;             // OverCapacity: what is too much
    // Ok: the decoded word (unless the reader was told not to decode), and
    // where the record's fields lie in the reader's buffer; both until the
    // next entry is read.
    const CurrentWord* word = nullptr;
    const RecordLayout* layout = nullptr;

    // The segmentation of an entry that the SDX file counts a record for
    // (and whose record at least was read as far as the data file goes).
    enum class Seg { None, RecordUnreadable, Recorded };
    Seg seg = Seg::None;
    SdxRecord sdx;
    enum class Block {
        NoSgm,          // no SGM file is open
        OffsetOutside,  // the record points outside the SGM file
        Skipped,        // the word itself was not decoded: its block says nothing more
        ReadFailed,     // the system could not read it
        Parsed,
    };
    Block block = Block::NoSgm;
    SgmBlock parsed;  // Parsed: as the parser read it, offsets in the block

    // The stroke lists of the word's boxes, one per character as the block
    // holds them (indices not yet checked against the word), when the word
    // decoded and its block reads through; null otherwise.
    const std::vector<std::vector<std::int32_t>>* Groups() const { return hasGroups ? &groups : nullptr; }

    bool hasGroups = false;
    std::vector<std::vector<std::int32_t>> groups;
    // The system's error when the record, the SDX record or the block could not be read.
    int readError = 0;
};

// The index and data files whole, as an open collection holds them.
struct LoadedFiles {
    const std::uint8_t* idx = nullptr;
    std::size_t idxSize = 0;
    const std::uint8_t* dat = nullptr;
    std::size_t datSize = 0;
};

class CollectionReader {
public:
    explicit CollectionReader(const CollectionShape& shape) : m_shape(shape) {}
    // A reader that only lays records out (EntryRead::layout) and decodes no
    // word, for readers that judge records where they lie.
    enum class Words { Decoded, LaidOut };
    CollectionReader(const CollectionShape& shape, Words words) : m_shape(shape), m_decode(words == Words::Decoded) {}

    // Reads entries [first, last) of the collection (cut to its entries).
    // False when the index file cannot be opened.
    bool Begin(std::int64_t first, std::int64_t last);
    // The next entry; false at the end of the slice, and when the entry
    // cannot be read (Failed() then says so).
    bool Next(EntryRead& out);
    bool Failed() const { return m_bFailed; }
    // Reads the index and data from these bytes, the files whole as an open
    // collection holds them, instead of the files; before Begin. The shape's
    // sizes of the two must be theirs.
    void UseLoaded(const LoadedFiles& loaded) { m_loaded = loaded; }
    // The entry Next reads next (the one that could not be read, after a failure).
    std::int64_t Position() const { return m_next; }

private:
    bool ReadEntry(std::int64_t i, IdxStruct& e);
    void ReadRecord(EntryRead& out);
    void ReadSegmentation(EntryRead& out);

    const CollectionShape& m_shape;
    CFile m_idx;
    LoadedFiles m_loaded;
    std::int64_t m_next = 0, m_last = 0;
    bool m_bFailed = false;
    bool m_decode = true;
    int m_datOpenError = 0, m_sdxOpenError = 0, m_sgmOpenError = 0;
    std::vector<std::uint8_t> m_chunk;
    std::int64_t m_chunkFirst = -1;
    // The data, SDX and SGM files, each read through a window of its own.
    CReadWindow m_datWindow, m_sdxWindow, m_sgmWindow;
    // The word decoded into again and again: only what one word used is
    // cleared for the next. When the reader is done it goes to the next
    // reader on the same thread, which saves zeroing a new one.
    struct ReusedWord {
        std::unique_ptr<CurrentWord> word;
        ReusedWord() = default;
        ReusedWord(ReusedWord&&) = default;
        ReusedWord& operator=(ReusedWord&&) = default;
        ~ReusedWord();
        CurrentWord& Get();
    };
    ReusedWord m_word;
    RecordLayout m_layout;
};

}  // namespace virko
