// A collection whose last change stopped half way, as the next open finds
// it: a window that may write undoes it and says so, one that may not (a
// second window, a tool) never shows it half made, a change under way is
// waited for, and what a stopped program left beside the files goes. And a
// change of the segmentation files behind a window, of the same size, is
// not written over.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "CollectionBuilder.h"
#include "StoppedChange.h"
#include "collection/Change.h"
#include "collection/Collection.h"
#include "formats/SdxFile.h"

namespace virko::test {
namespace {

namespace fs = std::filesystem;

class AfterAStop : public ::testing::Test {
protected:
    void SetUp() override {
        set = DeriveFileSet(dir / "DemoWord.IDX");
        const test::CollectionBytes c = BuildCollection({StrokesAt("我们", {{10, 10}, {60, 10}}), StrokesAt("中", {{10, 20}})});
        WriteCollection(c, set.idxPath, set.datPath);
        const Bytes first = SgmWordBytes({{0, 5, 15, 5, 15, {0}}, {1, 5, 15, 55, 65, {1}}});
        WriteFile(set.sgmPath, first);
        WriteFile(set.sdxPath, SdxBytes({0}));
        before = Files();
    }
    std::vector<Bytes> Files() const {
        return {ReadFile(set.idxPath), ReadFile(set.datPath), ReadFile(set.sdxPath), ReadFile(set.sgmPath)};
    }
    std::string Journal() const { return JournalPathOf(set.idxPath); }

    // A sample's save stopped after its data and index files took their new
    // contents, before the commit: the files are new and old mixed.
    void StopASaveHalfWay() {
        ASSERT_TRUE(StopAChangeHalfWay(set, {{set.datPath, Bytes(30, 0x5A)}, {set.idxPath, LE32(0)}}));
        ASSERT_NE(Files(), before) << "the files are mixed";
        mixed = Files();
    }
    OpenOutcome Open(Collection& c, OpenMode mode) { return c.Open({set, mode, false}); }

    TempDir dir;
    FileSet set;
    std::vector<Bytes> before, mixed;
};

TEST_F(AfterAStop, AWindowThatMayWriteUndoesItSaysSoAndHoldsTheIndexPutBack) {
    StopASaveHalfWay();
    Collection c;
    const OpenOutcome out = Open(c, OpenMode::Interactive);
    ASSERT_FALSE(out.error) << out.error->text;
    ASSERT_EQ(out.warnings.size(), 1u);
    EXPECT_EQ(out.warnings[0].code, ErrorCode::ChangeRolledBack);
    EXPECT_NE(out.warnings[0].text.find(set.idxPath), std::string::npos) << out.warnings[0].text;
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(c.EntryCount(), 2);
    EXPECT_FALSE(c.IsReadOnly());
    EXPECT_FALSE(PathExists(Journal()));
    for (const std::string& name : Listing(dir)) EXPECT_EQ(name.find("readvirko-tmp"), std::string::npos) << name;
    // The index put back is the one its lock is on: a second window is read-only.
    Collection second;
    ASSERT_FALSE(Open(second, OpenMode::Interactive).error);
    EXPECT_TRUE(second.IsReadOnly());
    // And it writes as before.
    EXPECT_FALSE(c.SetDeleted(1, true));

    // Said once: the next open has nothing to say.
    c.Close();
    second.Close();
    EXPECT_TRUE(Open(c, OpenMode::Interactive).warnings.empty());
}

TEST_F(AfterAStop, AnOpenThatMayNotWriteRefusesItAndTouchesNothing) {
    StopASaveHalfWay();
    // A tool, and a second window (another holds the lock: it is its change to undo).
    CFile holder;
    ASSERT_FALSE(CFile::Open(set.idxPath, CFile::Mode::ReadOnly, holder));
    for (const OpenMode mode : {OpenMode::ReadOnly, OpenMode::Interactive}) {
        if (mode == OpenMode::Interactive) {
            ASSERT_EQ(holder.TryLock(), CFile::Lock::Held);
        }
        Collection c;
        const OpenOutcome out = Open(c, mode);
        ASSERT_TRUE(out.error);
        EXPECT_EQ(out.error->code, ErrorCode::UnfinishedChange);
        EXPECT_NE(out.error->text.find(Journal()), std::string::npos) << out.error->text;
        EXPECT_NE(out.error->text.find("virkotool recover"), std::string::npos);
        EXPECT_FALSE(c.IsOpen());
        EXPECT_EQ(Files(), mixed);
        EXPECT_TRUE(PathExists(Journal()));
    }
}

TEST_F(AfterAStop, AChangeUnderWayIsWaitedForAndNeverUndone) {
    // A writer that holds its journal while it changes the files, and ends a little later.
    StopASaveHalfWay();
    CFile held;
    ASSERT_FALSE(CFile::Open(Journal(), CFile::Mode::ReadOnly, held));
    ASSERT_EQ(held.TryLock(), CFile::Lock::Held);
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // It finishes its change: here by undoing it itself.
        WriteFile(set.idxPath, before[0]);
        WriteFile(set.datPath, before[1]);
        fs::remove(Journal());
        held.Close();
    });
    Collection c;
    const OpenOutcome out = Open(c, OpenMode::ReadOnly);
    writer.join();
    ASSERT_FALSE(out.error) << out.error->text;
    EXPECT_EQ(c.EntryCount(), 2) << "what it read is the change's end, never its middle";
}

TEST_F(AfterAStop, AJournalReservedByAWriterThatChangedNothingYetIsReadPast) {
    Change reserving;
    ASSERT_FALSE(reserving.Begin(set));
    for (const OpenMode mode : {OpenMode::ReadOnly, OpenMode::Interactive}) {
        Collection c;
        const OpenOutcome out = Open(c, mode);
        ASSERT_FALSE(out.error) << out.error->text;
        EXPECT_EQ(c.EntryCount(), 2);
    }
    EXPECT_TRUE(PathExists(Journal())) << "still the writer's";
}

TEST_F(AfterAStop, WhatAStoppedProgramLeftBesideTheFilesGoesWithTheNextWindow) {
    const std::vector<std::string> left = {".DemoWord.IDX.a1b2c3.readvirko-tmp", ".DemoWord.DAT.zzzzzz.readvirko-tmp",
                                           ".DemoWord.SGM.bak.000000.readvirko-tmp",
                                           ".DemoWord.IDX-journal.qwerty.readvirko-tmp"};
    const std::vector<std::string> others = {".DemoWord.IDX.a1b2c.readvirko-tmp", ".Other.IDX.a1b2c3.readvirko-tmp",
                                             "DemoWord.DAT.keep", ".DemoWord.DAT.a1b2c3.tmp"};
    for (const auto& n : left) WriteFile(dir / n, Bytes(3, 1));
    for (const auto& n : others) WriteFile(dir / n, Bytes(3, 1));
    {
        Collection reader;
        ASSERT_FALSE(Open(reader, OpenMode::ReadOnly).error);
        for (const auto& n : left) EXPECT_TRUE(PathExists(dir / n)) << "a tool removes nothing: " << n;
    }
    Collection c;
    const OpenOutcome out = Open(c, OpenMode::Interactive);
    ASSERT_FALSE(out.error);
    EXPECT_TRUE(out.warnings.empty());
    for (const auto& n : left) EXPECT_FALSE(PathExists(dir / n)) << n;
    for (const auto& n : others) EXPECT_TRUE(PathExists(dir / n)) << "not ours: " << n;
}

// ---- the segmentation files behind an open window ----

struct SameSizeCase {
    const char* name;
    bool sdx;       // the SDX file is changed, else the SGM file
    bool complete;  // every word has its record: new boxes replace record 0
};

void PrintTo(const SameSizeCase& c, std::ostream* os) { *os << c.name; }

class SameSize : public AfterAStop, public ::testing::WithParamInterface<SameSizeCase> {};

TEST_P(SameSize, ChangeBehindTheWindowIsNotWrittenOver) {
    const SameSizeCase& p = GetParam();
    if (p.complete) {
        const Bytes second = SgmWordBytes({{0, 5, 25, 5, 25, {0}}});
        WriteFile(set.sgmPath, Cat({before[3], second}));
        WriteFile(set.sdxPath, SdxBytes({0, static_cast<std::int32_t>(before[3].size())}));
    }
    Collection c;
    ASSERT_FALSE(Open(c, OpenMode::Interactive).error);
    ASSERT_EQ(c.Segmentation(), p.complete ? SegmentationState::Complete : SegmentationState::Recording);
    // Another program changes one byte of it in place: the same size.
    const std::string& path = p.sdx ? set.sdxPath : set.sgmPath;
    Bytes changed = ReadFile(path);
    changed[p.sdx ? 4 + 4 : changed.size() - 1] ^= 0x01;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    WriteFile(path, changed);

    SgmWord word;
    word.characters = {SgmCharacter{0, 5, 25, 5, 25, {0}}};
    const std::optional<Error> error = p.complete ? c.ReplaceSegmentation(0, word) : c.AppendSegmentation(1, word);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorCode::FileChanged);
    EXPECT_NE(error->text.find(path), std::string::npos) << error->text;
    EXPECT_EQ(ReadFile(path), changed);
}

INSTANTIATE_TEST_SUITE_P(Files, SameSize,
                         ::testing::Values(SameSizeCase{"sdxWhileRecording", true, false},
                                           SameSizeCase{"sgmWhileRecording", false, false},
                                           SameSizeCase{"sdxOfACompleteSet", true, true},
                                           SameSizeCase{"sgmOfACompleteSet", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace virko::test
