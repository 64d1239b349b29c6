// One error value for every layer: what the window, virkotool and a library
// user read off it is whether the input stood in the way or the system failed.

#include <gtest/gtest.h>

#include <cerrno>

#include "collection/Messages.h"
#include "formats/FileIo.h"

namespace virko::test {
namespace {

// Checks that Error::Kind sorts errors into Refused and Failed whichever helper made them: from
// errno, from an error code, or wrapped by a save that failed. The table goes through one
// parameterised test, and a separate test looks at what a wrapped error keeps.
struct KindCase {
    const char* name;
    Error error;
    ErrorKind kind;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class Kinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(Kinds, TellARefusalFromAFailure) { EXPECT_EQ(GetParam().error.Kind(), GetParam().kind); }

// A missing file, a folder or a link loop counts as a refusal; EACCES, though it too concerns the
// file, counts as a failure. For the wrapped saves the inner error decides: EIO gives Failed and
// NameTaken gives Refused, though both are writes that failed.
INSTANTIATE_TEST_SUITE_P(
    Errors, Kinds,
    ::testing::Values(
        KindCase{"noSuchFile", ErrorFromSystem({ENOENT}, "a.IDX"), ErrorKind::Refused},
        KindCase{"aFolderAtTheName", ErrorFromSystem({EISDIR}, "a.IDX"), ErrorKind::Refused},
        KindCase{"linksInACircle", ErrorFromSystem({ELOOP}, "a.IDX"), ErrorKind::Refused},
        KindCase{"noPermission", ErrorFromSystem({EACCES}, "a.IDX"), ErrorKind::Failed},
        KindCase{"theDiskFailed", ErrorFromSystem({EIO}, "a.IDX"), ErrorKind::Failed},
        KindCase{"theDiskIsFull", ErrorFromSystem({ENOSPC}, "a.IDX"), ErrorKind::Failed},
        KindCase{"heldByAWindow", FileError(ErrorCode::HeldByAnother, "a.IDX"), ErrorKind::Refused},
        KindCase{"changedBehind", MakeError(ErrorCode::FileChanged), ErrorKind::Refused},
        KindCase{"aDamagedRecord", RecordTruncatedError(3), ErrorKind::Refused},
        KindCase{"noMemory", MakeError(ErrorCode::NoMemory), ErrorKind::Failed},
        // A save that failed is what its file met.
        KindCase{"aSaveTheDiskFailed", DatWriteError(ErrorFromSystem({EIO}, "a.DAT")), ErrorKind::Failed},
        KindCase{"aSaveWhoseNameIsTaken", IdxWriteError(FileError(ErrorCode::NameTaken, "a.IDX")), ErrorKind::Refused},
        KindCase{"aSaveOfAHeldCollection", SegmentationWriteError(FileError(ErrorCode::HeldByAnother, "a.SDX")),
                 ErrorKind::Refused}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Errors, AnExplainedOneKeepsItsCodeAndNamesTheFileItMet) {
    const Error e = DatWriteError(ErrorFromSystem({EIO}, "a.DAT"));
    // The code becomes the wrapper's, while path and errno stay those of the inner error, so a
    // caller can still tell the cause.
    EXPECT_EQ(e.code, ErrorCode::DatWriteFailed);
    EXPECT_EQ(e.path, "a.DAT");
    EXPECT_EQ(e.system, EIO);
    EXPECT_NE(e.text.find("a.DAT"), std::string::npos) << e.text;
}

}  // namespace
}  // namespace virko::test
