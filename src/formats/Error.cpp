/*
 * Builds errors from a file operation or from an earlier error, and sorts each into refused,
 * failed or stopped by its own kind or else its code.
 */
#include "Error.h"

#include <utility>

namespace virko {

Error FileError(ErrorCode code, std::string path, int system, std::uint64_t size, std::uint64_t limit) {
    Error e;
    e.code = code;
    e.path = std::move(path);
    e.system = system;
    e.size = size;
    e.limit = limit;
    return e;
}

Error Because(std::string text, const Error& cause) {
    Error e = cause;
    e.text = std::move(text);
    // Settled here as a value, so the kind stays the cause's even if the caller then changes the
    // code.
    e.kind = cause.Kind();
    return e;
}

ErrorKind Error::Kind() const {
    // A set kind outranks the code: ImportRefused with kind Failed gives Failed, though the code
    // alone gives Refused.
    if (kind) return *kind;
    switch (code) {
        case ErrorCode::Stopped: return ErrorKind::Stopped;
        // The system, not what it was given.
        case ErrorCode::AccessDenied:
        case ErrorCode::SystemFailed:
        case ErrorCode::NoMemory:
        case ErrorCode::SaveWriteFailed:
        case ErrorCode::IndexRewriteFailed:
        case ErrorCode::DeleteFailed:
        case ErrorCode::ResumeFailed:
        case ErrorCode::DatWriteFailed:
        case ErrorCode::IdxWriteFailed:
        case ErrorCode::SegmentationWriteFailed:
        case ErrorCode::SegmentationRecordFailed:
        case ErrorCode::StrayTemporaryFile:
        case ErrorCode::SavedWithWarning: return ErrorKind::Failed;
        // A new ErrorCode lands here as Refused unless it is listed above.
        default: return ErrorKind::Refused;
    }
}

}  // namespace virko
