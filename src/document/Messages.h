#pragma once
// Every text the document shows, and the errors that carry them. Errors travel
// as values from the readers through the document; only the host turns them
// into message boxes (the application) or JSON (virkotool).

#include <cstdint>
#include <string>

namespace virko {

enum class ErrorCode {
    NoSetOpen,
    NameTooShort,
    OpenFailed,          // the index or the data file cannot be opened or read
    IdxTooShort,
    IdxCountMismatch,
    SegFilesFailed,      // the SDX or SGM file cannot be opened or created
    SdxDamaged,          // recording refused; the set opens all the same
    NoSuchEntry,
    RecordOutside,
    RecordTruncated,
    RecordOverCapacity,
    SgmOutOfRange,
    SdxRecordMissing,
    SgmCountMismatch,
    SgmIndexMismatch,
    SgmDamaged,
    FirstWord,
    LastWord,
    BoxCountDiffers,
    BoxNotConfirmed,
    SaveCannotOpen,
    SaveWriteFailed,
    NextCollectionFailed,
    PreviousCollectionFailed,
    ReloadFailed,
    PreviousBoxOpen,
    SampleWordsMissing,
};

struct DocError {
    ErrorCode code;
    std::string text;  // UTF-8, as the user reads it
};

// Errors whose text has no parts of its own.
DocError MakeError(ErrorCode code);

DocError NameTooShortError(const std::string& name);
DocError IdxTooShortError(std::int64_t size);
DocError IdxCountMismatchError(std::int32_t count, std::int64_t size);
DocError NoSuchEntryError(std::int64_t n, std::int32_t entryCount);
DocError RecordOutsideError(std::int32_t idxNumber, std::int32_t datOffset);
DocError RecordTruncatedError(std::int32_t idxNumber);
DocError RecordOverCapacityError(std::int32_t idxNumber);
DocError SdxRecordMissingError(std::int32_t idxNumber);
DocError SgmDamagedError(std::int32_t idxNumber);
DocError BoxNotConfirmedError(std::int32_t box);  // counted from 1

// Texts that are not errors.
namespace text {
inline constexpr const char* kCreateSdx = "SDX File isn't existent!Create it?";
inline constexpr const char* kAllStrokesItem = " 突显全部笔划！";
std::string StrokeUnboxedQuestion(int stroke);  // counted from 1
std::string StrokeItem(int stroke);             // "第%2i笔"
}  // namespace text

}  // namespace virko
