// One window at a time changes a collection: the first to open it holds a
// lock of the system on it until it closes or dies; a second one shows it
// read-only, says so once and refuses every change. And no window writes over
// a file that another program changed since it was loaded.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "DocFixture.h"
#include "StoppedChange.h"

namespace virko::test {
namespace {

namespace fs = std::filesystem;

// A second window on the same machine: a document of its own, over a scripted host.
struct Window {
    CScriptedUi ui;
    std::unique_ptr<CReadQTMData_V02Doc> doc = std::make_unique<CReadQTMData_V02Doc>(ui);
    ~Window() {
        doc.reset();
        ui.VerifyAndClear();
    }
    // Opens as Ctrl+O would; `said` are the messages the open must show.
    void Open(const std::string& path, std::vector<std::string> said = {}) {
        ui.ExpectChoice(path);
        for (std::string& s : said) ui.Expect(std::move(s));
        doc->OnCommand(ID_OPEN_IDX);
        ui.VerifyAndClear();
    }
};

// Every file of a folder with its bytes: what "nothing was written" means.
std::map<std::string, Bytes> Files(const fs::path& dir) {
    std::map<std::string, Bytes> out;
    for (const auto& e : fs::directory_iterator(dir)) out[e.path().filename().string()] = ReadFile(e.path().string());
    return out;
}

class OneWriter : public DocFixture {
protected:
    void SetUp() override {
        DocFixture::SetUp();
        index = Write("Set00001.IDX", {Word("我"), Word("们"), Word("中"), Word("国")});
        // A set that records segmentation, its first word recorded already.
        words = Write("Word.IDX", {StrokesAt("我", {{10, 10}}), StrokesAt("们", {{10, 10}}), StrokesAt("中", {{10, 10}})});
        WriteFile(dir / "Word.SDX", SdxBytes({0}));
        WriteFile(dir / "Word.SGM", SgmWordBytes({{0, 10, 15, 10, 14, {0}}}));
    }
    std::string ReadOnlyText(const std::string& path) const { return ReadOnlyError(path).text; }

    std::string index, words;
};

TEST_F(OneWriter, ASecondWindowShowsTheCollectionReadOnlyAndSaysSoOnce) {
    Open(index);
    ASSERT_TRUE(doc->m_bFileSetOpen);
    EXPECT_FALSE(doc->GetCollection().IsReadOnly());

    Window second;
    second.Open(index, {ReadOnlyText(index)});
    EXPECT_TRUE(second.doc->m_bFileSetOpen) << "it is shown all the same";
    EXPECT_TRUE(second.doc->GetCollection().IsReadOnly());
    EXPECT_EQ(second.doc->m_currentWord.contentLength, 2);
    EXPECT_NE(ReadOnlyText(index).find(index), std::string::npos) << "the message names the collection";
    // Moving through it says nothing more.
    second.doc->OnCommand(ID_NEXT_WORD);
    EXPECT_EQ(second.doc->m_nCurrentIndex, 1);
}

// A change the last window made that stopped half way (that window killed):
// the next window puts the files back, says so once, and writes on from them.
TEST_F(OneWriter, TheNextWindowUndoesAChangeThatStoppedAndSaysSoOnce) {
    const FileSet set = DeriveFileSet(index);
    const auto before = Files(dir.path());
    ASSERT_TRUE(StopAChangeHalfWay(set, {{set.datPath, Bytes(7, 1)}, {set.idxPath, IdxBytes({})}}));
    ui.Expect(ChangeRolledBackWarning(index).text);
    Open(index);
    ui.VerifyAndClear();
    ASSERT_TRUE(doc->m_bFileSetOpen);
    EXPECT_EQ(doc->GetCollection().EntryCount(), 4);
    EXPECT_EQ(doc->m_currentWord.contentLength, 2);
    auto now = Files(dir.path());
    for (const char* bak : {"Set00001.IDX.bak", "Set00001.DAT.bak"}) EXPECT_EQ(now.erase(bak), 1u) << bak;
    EXPECT_EQ(now, before) << "every file as it was, nothing else beside them";
    ASSERT_FALSE(doc->SetEntryDeleted(1, true));

    // Said once: the next open finds nothing to undo.
    doc->CloseFileSet();
    Open(index);
    ui.VerifyAndClear();
    EXPECT_TRUE(doc->IsEntryDeleted(1));
}

// What a read-only window may try, and how it is tried.
struct Change {
    const char* name;
    std::function<std::optional<Error>(CReadQTMData_V02Doc&)> run;
};

void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

class ReadOnlyChanges : public OneWriter, public ::testing::WithParamInterface<Change> {};

TEST_P(ReadOnlyChanges, AreRefusedWithTheMessageAndWriteNothing) {
    Open(index);
    Window second;
    second.Open(index, {ReadOnlyText(index)});
    const auto before = Files(dir.path());
    const auto error = GetParam().run(*second.doc);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorCode::ReadOnly);
    EXPECT_EQ(error->text, ReadOnlyText(index));
    EXPECT_EQ(Files(dir.path()), before) << "no file, no backup written";
    EXPECT_EQ(second.doc->GetCollection().EntryCount(), 4);
    // The window that holds the collection still writes.
    EXPECT_FALSE(doc->SetEntryDeleted(1, true));
}

INSTANTIATE_TEST_SUITE_P(
    Each, ReadOnlyChanges,
    ::testing::Values(Change{"Delete", [](CReadQTMData_V02Doc& d) { return d.SetEntryDeleted(0, true); }},
                      Change{"Restore", [](CReadQTMData_V02Doc& d) { return d.SetEntryDeleted(0, false); }},
                      Change{"Add",
                             [](CReadQTMData_V02Doc& d) {
                                 FillWord(d.m_newSample, {{{1, 1}, {2, 2}}});
                                 return d.SaveSample(SampleMode::Add, 1, 7, Gbk("我"));
                             }},
                      Change{"Modify",
                             [](CReadQTMData_V02Doc& d) {
                                 FillWord(d.m_newSample, {{{1, 1}, {2, 2}}});
                                 return d.SaveSample(SampleMode::Modify, 1, -1, Gbk("们"));
                             }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OneWriter, RecordingSegmentationInAReadOnlyWindowIsRefusedAndTheWordStays) {
    Open(words);
    Window second;
    second.Open(words, {ReadOnlyText(words)});
    const auto before = Files(dir.path());
    second.doc->OnCommand(ID_SEGMENTATION_STATE);
    // The recorded word with nothing drawn has nothing to record: passed.
    second.doc->OnCommand(ID_NEXT_WORD);
    EXPECT_EQ(second.doc->m_nCurrentIndex, 1);
    // The next one to record: refused before the boxes are checked, no question about them first.
    second.ui.Expect(ReadOnlyText(words));
    second.doc->OnCommand(ID_NEXT_WORD);
    ASSERT_EQ(second.doc->DrawNextBox(0, 0, 40, 40), BoxDraw::Drawn);
    second.ui.Expect(ReadOnlyText(words));
    second.doc->OnCommand(ID_NEXT_WORD);
    EXPECT_EQ(second.doc->m_nCurrentIndex, 1) << "the word stays, with its box";
    EXPECT_EQ(second.doc->Boxes().m_nBoxesDrawn, 1);
    EXPECT_EQ(Files(dir.path()), before);
}

TEST_F(OneWriter, AReadOnlyWindowShowsTheRecordTheWriterReplacedSinceItOpened) {
    Open(words);
    Window second;
    second.Open(words, {ReadOnlyText(words)});
    ASSERT_TRUE(second.doc->ShowsRecordedBoxes());
    // The holder replaces word 0's record: a new block after those the second window saw.
    doc->OnCommand(ID_SEGMENTATION_STATE);
    ASSERT_TRUE(doc->ApplyProposedBoxes({{0}}));
    doc->Boxes().m_pSegAreas[0].top -= 3;
    const SgmWord block = doc->Boxes().ToBlock();
    ui.Expect(text::ReplaceRecordQuestion(0, "我"), MsgAnswer::Yes);
    doc->OnCommand(ID_NEXT_WORD);
    ui.VerifyAndClear();
    ASSERT_EQ(doc->m_nCurrentIndex, 1);

    second.doc->GoToEntry(1);
    second.doc->GoToEntry(0);
    EXPECT_FALSE(second.doc->WordError()) << "no damage where there is none";
    ASSERT_TRUE(second.doc->ShowsRecordedBoxes());
    EXPECT_EQ(second.doc->Boxes().m_pSegAreas[0].top, block.characters[0].top);
    EXPECT_EQ(second.doc->Boxes().m_pSegAreas[0].UsedStrokes(), 1);
}

TEST_F(OneWriter, AReadOnlyWindowLeavesAnUnfinishedSaveAsItIs) {
    const Bytes sdx = Cat({SdxBytes({0}), Bytes(7, 0xAB)});  // the tail of a save cut short
    WriteFile(dir / "Word.SDX", sdx);
    Window holder;
    holder.Open(words, {UnfinishedSaveWarning(1).text});  // the holder cuts it off
    WriteFile(dir / "Word.SDX", sdx);                     // as if it had not yet
    Window second;
    second.Open(words, {ReadOnlyText(words)});
    EXPECT_EQ(ReadFile(dir / "Word.SDX"), sdx) << "nothing is cut by a window that may not write";
}

TEST_F(OneWriter, TheLockStaysWithItsHolderThroughItsWritesAndGoesWhenItCloses) {
    Open(index);
    // The rewrite replaces the index file: the lock must go with it.
    ASSERT_FALSE(doc->SetEntryDeleted(0, true));
    FillWord(doc->m_newSample, {{{1, 1}, {2, 2}}});
    ASSERT_FALSE(doc->SaveSample(SampleMode::Add, 0, 5, Gbk("我")));
    {
        Window second;
        second.Open(index, {ReadOnlyText(index)});
        EXPECT_TRUE(second.doc->GetCollection().IsReadOnly());
    }
    // Another collection in the first window: this one is free.
    Open(words);
    Window third;
    third.Open(index);
    EXPECT_FALSE(third.doc->GetCollection().IsReadOnly());
    EXPECT_FALSE(third.doc->SetEntryDeleted(1, true));
}

TEST_F(OneWriter, AToolsReadOnlyOpenNeitherTakesNorWaitsForTheLock) {
    Window tool;
    ASSERT_FALSE(tool.doc->OpenIndexPath(index, OpenMode::ReadOnly));
    Open(index);
    EXPECT_FALSE(doc->GetCollection().IsReadOnly()) << "the tool took no lock";
    Window second;
    ASSERT_FALSE(second.doc->OpenIndexPath(index, OpenMode::ReadOnly)) << "nor does it wait for one";
    EXPECT_TRUE(second.doc->GetCollection().IsReadOnly());
}

// ---- files changed behind an open collection ----

struct Behind {
    const char* name;
    const char* file;  // the file the message names
    std::function<void(const TempDir&)> change;
};

void PrintTo(const Behind& b, std::ostream* os) { *os << b.name; }

class ChangedBehind : public OneWriter, public ::testing::WithParamInterface<Behind> {};

TEST_P(ChangedBehind, IsNotWrittenOver) {
    Open(index);
    const Behind& b = GetParam();
    b.change(dir);
    const auto before = Files(dir.path());
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto error = attempt == 0 ? doc->SetEntryDeleted(1, true)
                                        : (FillWord(doc->m_newSample, {{{1, 1}}}),
                                           doc->SaveSample(SampleMode::Modify, 1, -1, Gbk("们")));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, ErrorCode::FileChanged);
        EXPECT_EQ(error->text, FileChangedError(dir / b.file).text);
        EXPECT_EQ(Files(dir.path()), before) << "nothing written, nothing backed up";
    }
    EXPECT_FALSE(doc->IsEntryDeleted(1)) << "what is shown stays what was loaded";
}

INSTANTIATE_TEST_SUITE_P(
    ByAnotherProgram, ChangedBehind,
    ::testing::Values(
        // Rewritten in place, the same size: another tool that deleted an entry.
        Behind{"IndexRewrittenInPlace", "Set00001.IDX",
               [](const TempDir& d) {
                   Bytes idx = ReadFile(d / "Set00001.IDX");
                   idx[4 + 13 * 2] |= 1;
                   std::FILE* f = std::fopen((d / "Set00001.IDX").c_str(), "r+b");
                   std::fseek(f, 0, SEEK_SET);
                   std::fwrite(idx.data(), 1, idx.size(), f);
                   std::fclose(f);
                   // A clock that did not move would hide the change: a later time says it.
                   fs::last_write_time(d / "Set00001.IDX",
                                       fs::last_write_time(d / "Set00001.IDX") + std::chrono::seconds(2));
               }},
        Behind{"IndexReplaced", "Set00001.IDX",
               [](const TempDir& d) {
                   WriteCollection(BuildCollection({Word("我"), Word("们")}), d / "other.IDX", d / "other.DAT");
                   fs::rename(d / "other.IDX", d / "Set00001.IDX");
                   fs::remove(d / "other.DAT");
               }},
        Behind{"IndexRemoved", "Set00001.IDX", [](const TempDir& d) { fs::remove(d / "Set00001.IDX"); }},
        Behind{"DataGrown", "Set00001.DAT",
               [](const TempDir& d) {
                   Bytes dat = ReadFile(d / "Set00001.DAT");
                   const Bytes more = RecordBytes(Word("人"));
                   dat.insert(dat.end(), more.begin(), more.end());
                   WriteFile(d / "Set00001.DAT", dat);
               }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the segmentation files ----

class SegmentationFiles : public OneWriter {
protected:
    void OpenAndBox() {
        Open(words);
        ASSERT_EQ(doc->GetCollection().Segmentation(), SegmentationState::Recording);
        doc->OnCommand(ID_NEXT_WORD);  // to the first word without its record
        doc->OnCommand(ID_SEGMENTATION_STATE);
        ASSERT_EQ(doc->DrawNextBox(0, 0, 40, 40), BoxDraw::Drawn);
    }
    void RecordOne() {
        doc->OnCommand(ID_NEXT_WORD);
        ASSERT_EQ(doc->m_nCurrentIndex, 2);
        ASSERT_EQ(doc->DrawNextBox(0, 0, 40, 40), BoxDraw::Drawn);
    }
    // The save is refused with `message`: nothing recorded, the word and its box stay.
    void ExpectRefused(const std::string& message, const std::map<std::string, Bytes>& before) {
        const std::int32_t at = doc->m_nCurrentIndex, count = doc->GetCollection().SdxCount();
        ui.Expect(message);
        doc->OnCommand(ID_NEXT_WORD);
        EXPECT_EQ(doc->m_nCurrentIndex, at);
        EXPECT_EQ(doc->Boxes().m_nBoxesDrawn, 1);
        EXPECT_EQ(doc->GetCollection().SdxCount(), count);
        EXPECT_EQ(Files(dir.path()), before);
    }
};

TEST_F(SegmentationFiles, AnSgmRemovedBetweenTwoSavesIsNotCreatedAnew) {
    OpenAndBox();
    RecordOne();
    fs::remove(dir / "Word.SGM");
    const auto before = Files(dir.path());
    ExpectRefused(MakeError(ErrorCode::SaveCannotOpen).text, before);
    EXPECT_FALSE(fs::exists(dir / "Word.SGM"));
}

TEST_F(SegmentationFiles, AnSgmRemovedWhileItIsStillOpenTakesNoRecordWithIt) {
    OpenAndBox();  // the first save writes through the files the open left open
    fs::remove(dir / "Word.SGM");
    ExpectRefused(MakeError(ErrorCode::SaveCannotOpen).text, Files(dir.path()));
    EXPECT_FALSE(fs::exists(dir / "Word.SGM"));
}

TEST_F(SegmentationFiles, ASaveThatCannotReopenTheSdxCreatesNoSgm) {
    OpenAndBox();
    RecordOne();
    fs::remove(dir / "Word.SDX");
    fs::remove(dir / "Word.SGM");
    ExpectRefused(MakeError(ErrorCode::SaveCannotOpen).text, Files(dir.path()));
    EXPECT_FALSE(fs::exists(dir / "Word.SDX"));
    EXPECT_FALSE(fs::exists(dir / "Word.SGM"));
}

TEST_F(SegmentationFiles, SegmentationFilesChangedByAnotherProgramAreNotWrittenOver) {
    OpenAndBox();
    RecordOne();
    // Another program recorded a word meanwhile.
    const Bytes sgm = ReadFile(dir / "Word.SGM");
    WriteFile(dir / "Word.SGM", Cat({sgm, SgmWordBytes({{0, 1, 2, 1, 2, {0}}})}));
    ExpectRefused(FileChangedError(dir / "Word.SGM").text, Files(dir.path()));
    WriteFile(dir / "Word.SGM", sgm);
    Bytes sdx = ReadFile(dir / "Word.SDX");
    sdx[0] = 5;  // a count that is not the one recorded
    WriteFile(dir / "Word.SDX", sdx);
    ExpectRefused(FileChangedError(dir / "Word.SDX").text, Files(dir.path()));
}

TEST_F(SegmentationFiles, AnIndexChangedBehindRefusesTheSaveToo) {
    OpenAndBox();
    fs::last_write_time(dir / "Word.IDX", fs::last_write_time(dir / "Word.IDX") + std::chrono::seconds(2));
    ExpectRefused(FileChangedError(dir / "Word.IDX").text, Files(dir.path()));
}

// ---- two processes ----

// A pipe between this process and a child.
struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe(fd), 0); }
    ~Pipe() {
        for (int f : fd)
            if (f >= 0) ::close(f);
    }
    void Send(char c) { EXPECT_EQ(::write(fd[1], &c, 1), 1); }
    char Receive() {
        char c = 0;
        return ::read(fd[0], &c, 1) == 1 ? c : '\0';
    }
};

// Runs `child` in a process of its own, which ends with what it returns.
pid_t Spawn(const std::function<int()>& child) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(child());
    return pid;
}

int ExitStatus(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(OneWriter, TwoProcessesDeletingDifferentEntriesLoseNothingTheyReported) {
    const Bytes original = ReadFile(index);
    Pipe opened, go, reported;
    auto deleter = [&](std::int32_t entry) {
        return [&, entry] {
            CSilentUi host;
            CReadQTMData_V02Doc d(host);
            if (d.OpenIndexPath(index)) return 3;
            opened.Send('o');
            go.Receive();
            const bool deleted = !d.SetEntryDeleted(entry, true);
            reported.Send(deleted ? static_cast<char>('0' + entry) : 'r');
            return 0;
        };
    };
    const pid_t a = Spawn(deleter(1));
    ASSERT_EQ(opened.Receive(), 'o');
    const pid_t b = Spawn(deleter(2));
    ASSERT_EQ(opened.Receive(), 'o');
    go.Send('g');
    go.Send('g');
    const char first = reported.Receive(), second = reported.Receive();
    EXPECT_EQ(ExitStatus(a), 0);
    EXPECT_EQ(ExitStatus(b), 0);

    // Exactly one was refused; the file holds exactly the other's change.
    ASSERT_EQ((first == 'r') + (second == 'r'), 1) << first << second;
    const char done = first == 'r' ? second : first;
    Bytes expected = original;
    expected[4 + 13 * (done - '0')] |= 1;
    EXPECT_EQ(ReadFile(index), expected);
}

TEST_F(OneWriter, TheLockGoesWhenItsHolderIsKilled) {
    Pipe opened;
    const pid_t holder = Spawn([&] {
        CSilentUi host;
        CReadQTMData_V02Doc d(host);
        if (d.OpenIndexPath(index) || d.GetCollection().IsReadOnly()) return 3;
        opened.Send('o');
        for (;;) ::pause();
    });
    ASSERT_EQ(opened.Receive(), 'o');
    {
        Window second;
        second.Open(index, {ReadOnlyText(index)});
    }
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    Open(index);
    EXPECT_FALSE(doc->GetCollection().IsReadOnly());
    EXPECT_FALSE(doc->SetEntryDeleted(1, true));
}

}  // namespace
}  // namespace virko::test
