/*
 * Turns the library's error codes and kinds into fixed strings that Python code can compare. Both
 * functions are plain switches with one return per enumerator, and each string repeats the
 * enumerator's spelling. Module.cpp calls them when it builds an exception or a warning: the code
 * name fills the `code` attribute and stands in for the message when an error has no text, and the
 * kind name fills `kind`. The functions hold no state and can be called in any order.
 */
#include "ErrorNames.h"

namespace virko::python {

// No default: a code added to the enumeration and not here is a warning.
const char* ErrorCodeName(ErrorCode code) {
    // Each case returns a string literal, which lives as long as the program, so callers may keep
    // the pointer and must not free it.
    switch (code) {
        // The string is what a script compares with, so renaming an enumerator means choosing
        // between a changed literal, which breaks such scripts, and a literal that no longer
        // matches the enumerator.
        case ErrorCode::FileNotFound: return "FileNotFound";
        case ErrorCode::NotRegularFile: return "NotRegularFile";
        case ErrorCode::FileTooLarge: return "FileTooLarge";
        case ErrorCode::AccessDenied: return "AccessDenied";
        // The Python class Error in Module.cpp has this same string as the default of its `code`
        // argument; the two are separate literals and have to be kept equal by hand.
        case ErrorCode::SystemFailed: return "SystemFailed";
        case ErrorCode::FileEndedEarly: return "FileEndedEarly";
        case ErrorCode::NameTaken: return "NameTaken";
        case ErrorCode::LinkAtName: return "LinkAtName";
        case ErrorCode::HeldByAnother: return "HeldByAnother";
        case ErrorCode::ChangedBehind: return "ChangedBehind";
        case ErrorCode::NotOurJournal: return "NotOurJournal";
        case ErrorCode::LinkLoop: return "LinkLoop";
        case ErrorCode::NoSetOpen: return "NoSetOpen";
        case ErrorCode::NameTooShort: return "NameTooShort";
        // Also the default `code` of the Python class Warning in Module.cpp, again written out
        // there as a literal.
        case ErrorCode::OpenFailed: return "OpenFailed";
        case ErrorCode::IdxTooShort: return "IdxTooShort";
        case ErrorCode::IdxCountMismatch: return "IdxCountMismatch";
        case ErrorCode::IdxCountBeyondFile: return "IdxCountBeyondFile";
        case ErrorCode::SegFilesFailed: return "SegFilesFailed";
        case ErrorCode::SdxDamaged: return "SdxDamaged";
        case ErrorCode::UnfinishedSave: return "UnfinishedSave";
        case ErrorCode::NoSuchEntry: return "NoSuchEntry";
        case ErrorCode::RecordOutside: return "RecordOutside";
        case ErrorCode::RecordTruncated: return "RecordTruncated";
        case ErrorCode::RecordOverCapacity: return "RecordOverCapacity";
        case ErrorCode::SgmOutOfRange: return "SgmOutOfRange";
        case ErrorCode::SdxRecordMissing: return "SdxRecordMissing";
        case ErrorCode::SgmCountMismatch: return "SgmCountMismatch";
        case ErrorCode::SgmIndexMismatch: return "SgmIndexMismatch";
        case ErrorCode::SgmDamaged: return "SgmDamaged";
        case ErrorCode::FirstWord: return "FirstWord";
        case ErrorCode::LastWord: return "LastWord";
        case ErrorCode::BoxCountDiffers: return "BoxCountDiffers";
        case ErrorCode::BoxNotConfirmed: return "BoxNotConfirmed";
        case ErrorCode::SaveCannotOpen: return "SaveCannotOpen";
        case ErrorCode::SaveWriteFailed: return "SaveWriteFailed";
        case ErrorCode::NextCollectionFailed: return "NextCollectionFailed";
        case ErrorCode::PreviousCollectionFailed: return "PreviousCollectionFailed";
        case ErrorCode::ReloadFailed: return "ReloadFailed";
        case ErrorCode::PreviousBoxOpen: return "PreviousBoxOpen";
        case ErrorCode::StrokeInTwoBoxes: return "StrokeInTwoBoxes";
        case ErrorCode::SearchNoSetOpen: return "SearchNoSetOpen";
        case ErrorCode::SearchTextEmpty: return "SearchTextEmpty";
        case ErrorCode::SearchMethodMissing: return "SearchMethodMissing";
        case ErrorCode::OswOutOfRange: return "OswOutOfRange";
        case ErrorCode::IdxOutOfRange: return "IdxOutOfRange";
        case ErrorCode::NoContentHit: return "NoContentHit";
        case ErrorCode::NoOswHit: return "NoOswHit";
        case ErrorCode::IdxEntryUnreadable: return "IdxEntryUnreadable";
        case ErrorCode::LastHitWraps: return "LastHitWraps";
        case ErrorCode::LastPage: return "LastPage";
        case ErrorCode::FirstPage: return "FirstPage";
        case ErrorCode::NoPage: return "NoPage";
        case ErrorCode::IndexRewriteFailed: return "IndexRewriteFailed";
        case ErrorCode::DeleteFailed: return "DeleteFailed";
        case ErrorCode::ResumeFailed: return "ResumeFailed";
        case ErrorCode::ContentTooLong: return "ContentTooLong";
        case ErrorCode::OswMissing: return "OswMissing";
        case ErrorCode::DataTooLarge: return "DataTooLarge";
        case ErrorCode::NoMemory: return "NoMemory";
        case ErrorCode::DatWriteFailed: return "DatWriteFailed";
        case ErrorCode::IdxWriteFailed: return "IdxWriteFailed";
        case ErrorCode::NothingWritten: return "NothingWritten";
        case ErrorCode::PadFull: return "PadFull";
        case ErrorCode::SampleWordsMissing: return "SampleWordsMissing";
        case ErrorCode::ReadOnly: return "ReadOnly";
        case ErrorCode::FileChanged: return "FileChanged";
        case ErrorCode::BoxesNeeded: return "BoxesNeeded";
        case ErrorCode::ContentNotGbk: return "ContentNotGbk";
        case ErrorCode::SegmentationNotOpen: return "SegmentationNotOpen";
        case ErrorCode::SegmentationWriteFailed: return "SegmentationWriteFailed";
        case ErrorCode::TooFewStrokes: return "TooFewStrokes";
        case ErrorCode::ModelUnavailable: return "ModelUnavailable";
        case ErrorCode::NoProposal: return "NoProposal";
        case ErrorCode::NotNextToRecord: return "NotNextToRecord";
        case ErrorCode::SegmentationRecordFailed: return "SegmentationRecordFailed";
        case ErrorCode::ChangeRolledBack: return "ChangeRolledBack";
        case ErrorCode::UnfinishedChange: return "UnfinishedChange";
        case ErrorCode::ChangeInProgress: return "ChangeInProgress";
        case ErrorCode::RecoveryFailed: return "RecoveryFailed";
        case ErrorCode::StrayTemporaryFile: return "StrayTemporaryFile";
        case ErrorCode::SavedWithWarning: return "SavedWithWarning";
        // The code that Refuse() in Module.cpp attaches to unusable Python arguments, so scripts
        // see this name for a wrong shape, type or range.
        case ErrorCode::ImportRefused: return "ImportRefused";
        // ErrorKindName has a string of the same spelling; the two do not clash, because one ends
        // up in `code` and the other in `kind`.
        case ErrorCode::Stopped: return "Stopped";
        case ErrorCode::OutputFailed: return "OutputFailed";
    }
    // Reached when the value matches no case, for instance an integer cast to ErrorCode. The
    // caller then still gets a usable string and never a null pointer.
    return "Unknown";
}

// The coarser companion of ErrorCodeName: Raise() passes both names to the exception, while Warn()
// passes the code name alone, since the Python Warning class has no kind.
const char* ErrorKindName(ErrorKind kind) {
    // Without a default here too, so that the compiler can point out an enumerator that has no
    // case.
    switch (kind) {
        case ErrorKind::Refused: return "Refused";
        case ErrorKind::Failed: return "Failed";
        case ErrorKind::Stopped: return "Stopped";
    }
    // As above, the answer for a value outside the enumeration, never null.
    return "Unknown";
}

}  // namespace virko::python
