#include "DatFile.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "RecordWalker.h"

namespace virko {

namespace {

using record_walk::U16At;
using record_walk::U32At;
using record_walk::WalkRecord;

// On a little-endian machine the stored marks and points are laid out as
// CurrentWord holds them, and are copied as they are.
constexpr bool kStoredAsInMemory = std::endian::native == std::endian::little && sizeof(Point16) == 4 &&
                                   offsetof(Point16, y) == 2 && sizeof(std::uint32_t) == 4;

// A decoded word and a record's layout keep the counts under the same names.
template <class Into>
bool TakeCounts(Into& out, std::uint16_t points, std::uint16_t strokes, std::uint16_t marks) {
    out.pointCount = points;
    out.strokeCount = strokes;
    out.markCount = marks;
    return true;
}

struct DecodeVisitor {
    CurrentWord& out;
    bool Content(const std::uint8_t* bytes, std::uint8_t n) {
        std::memcpy(out.content, bytes, n);
        out.contentLength = n;
        return true;
    }
    bool Counts(std::uint16_t points, std::uint16_t strokes, std::uint16_t marks) {
        return TakeCounts(out, points, strokes, marks);
    }
    void Marks(const std::uint8_t* indices, const std::uint8_t* delays, std::uint16_t marks) {
        if constexpr (kStoredAsInMemory) {
            std::memcpy(out.markPointIndex, indices, 2 * std::size_t{marks});
            std::memcpy(out.markDelayMs, delays, 4 * std::size_t{marks});
            return;
        }
        for (int k = 0; k < marks; ++k) {
            out.markPointIndex[k] = U16At(indices + 2 * k);
            out.markDelayMs[k] = U32At(delays + 4 * k);
        }
    }
    void Stroke(int s, std::uint16_t n, const std::uint8_t* xy) {
        virko::Stroke& st = out.strokes[s];
        st.pointCount = n;
        if constexpr (kStoredAsInMemory) {
            std::memcpy(st.points, xy, 4 * std::size_t{n});
            return;
        }
        for (int p = 0; p < n; ++p) st.points[p] = {U16At(xy + 4 * p), U16At(xy + 4 * p + 2)};
    }
    void Over(const CapacityFault&) {}
};

// Points [from, to) of a stroke back to zero.
void ClearPoints(virko::Stroke& st, int from, int to) {
    if (to > from)
        std::memset(static_cast<void*>(st.points + from), 0, sizeof(Point16) * static_cast<std::size_t>(to - from));
}

// A stroke's points and count back to zero.
void ClearStroke(virko::Stroke& st) {
    ClearPoints(st, 0, std::min<int>(st.pointCount, kMaxStrokePoints));
    st.pointCount = 0;
}

// Decodes over the word an earlier decode left, all zero beyond its counts:
// each part is written over the old one and only what the old one held
// beyond it is zeroed, so that the word ends as if it had been zero first.
// The old counts are cut to the capacities: whatever they say, nothing
// outside the word is written.
struct OverwriteVisitor : DecodeVisitor {
    const int oldContent = std::min<int>(out.contentLength, kMaxContentBytes);
    const int oldMarks = std::min<int>(out.markCount, kMaxMarks);
    const int oldStrokes = std::min<int>(out.strokeCount, kMaxStrokes);
    int strokesWritten = 0;
    bool marksWritten = false;

    bool Content(const std::uint8_t* bytes, std::uint8_t n) {
        DecodeVisitor::Content(bytes, n);
        if (oldContent > n) std::memset(out.content + n, 0, static_cast<std::size_t>(oldContent - n));
        return true;
    }
    void Marks(const std::uint8_t* indices, const std::uint8_t* delays, std::uint16_t marks) {
        DecodeVisitor::Marks(indices, delays, marks);
        ClearMarks(marks, oldMarks);
        marksWritten = true;
    }
    void Stroke(int s, std::uint16_t n, const std::uint8_t* xy) {
        const int old = std::min<int>(out.strokes[s].pointCount, kMaxStrokePoints);
        DecodeVisitor::Stroke(s, n, xy);
        ClearPoints(out.strokes[s], n, old);
        strokesWritten = s + 1;
    }
    // After the walk: zero what the old word held and the new one does not,
    // and all of it when the record was refused.
    void Finish(bool ok) {
        if (ok) {
            for (int s = out.strokeCount; s < oldStrokes; ++s) ClearStroke(out.strokes[s]);
            return;
        }
        std::memset(out.content, 0, sizeof out.content);
        ClearMarks(0, marksWritten ? std::max<int>(oldMarks, out.markCount) : oldMarks);
        for (int s = 0; s < std::max(oldStrokes, strokesWritten); ++s) ClearStroke(out.strokes[s]);
        out.contentLength = 0;
        out.pointCount = out.strokeCount = out.markCount = 0;
    }
    void ClearMarks(int from, int to) {
        if (to <= from) return;
        const auto n = static_cast<std::size_t>(to - from);
        std::memset(out.markPointIndex + from, 0, n * sizeof out.markPointIndex[0]);
        std::memset(out.markDelayMs + from, 0, n * sizeof out.markDelayMs[0]);
    }
};

struct LayoutVisitor {
    RecordLayout& out;
    bool Content(const std::uint8_t* bytes, std::uint8_t n) {
        out.content = bytes;
        out.contentLength = n;
        return true;
    }
    bool Counts(std::uint16_t points, std::uint16_t strokes, std::uint16_t marks) {
        return TakeCounts(out, points, strokes, marks);
    }
    void Marks(const std::uint8_t* indices, const std::uint8_t* delays, std::uint16_t) {
        out.markPointIndices = indices;
        out.markDelays = delays;
    }
    void Stroke(int s, std::uint16_t n, const std::uint8_t* xy) { out.strokes[s] = {n, xy}; }
    void Over(const CapacityFault&) {}
};

struct InkVisitor {
    RecordInk& out;
    bool Content(const std::uint8_t* bytes, std::uint8_t n) {
        out.content = std::string_view(reinterpret_cast<const char*>(bytes), n);
        return true;
    }
    bool Counts(std::uint16_t points, std::uint16_t strokes, std::uint16_t) {
        out.pointCount = points;
        out.strokeCount = strokes;
        return true;
    }
    void Marks(const std::uint8_t*, const std::uint8_t*, std::uint16_t) {}
    void Stroke(int, std::uint16_t n, const std::uint8_t* xy) { out.strokes.push_back({n, xy}); }
    void Over(const CapacityFault&) {}
};

}  // namespace

DatFile::Decode DatFile::DecodeRecord(const std::uint8_t* buf, std::size_t size, std::int64_t offset,
                                      CurrentWord& out) {
    out.Clear();
    DecodeVisitor v{out};
    const Decode r = WalkRecord(buf, size, offset, true, v);
    if (r != Decode::Ok) out.Clear();
    return r;
}

DatFile::Decode DatFile::DecodeRecordReusing(const std::uint8_t* buf, std::size_t size, std::int64_t offset,
                                             CurrentWord& out) {
    OverwriteVisitor v{{out}};
    const Decode r = WalkRecord(buf, size, offset, true, v);
    v.Finish(r == Decode::Ok);
    return r;
}

// One pass without a branch per mark, in blocks of a fixed size that the
// compiler does several marks at a time, the last block reaching back over
// marks already looked at.
bool RecordLayout::MarksRiseBelow(std::int64_t total) const {
    const std::uint8_t* index = markPointIndices;
    const std::size_t n = markCount;
    const auto LoadU16 = [](const std::uint8_t* at) { return record_walk::U16At(at); };
    if (n == 0) return true;
    if (total <= 0) return false;
    const auto last = static_cast<std::uint16_t>(std::min<std::int64_t>(total - 1, 0xFFFF));
    unsigned bad = LoadU16(index) > last;
    constexpr std::size_t kBlock = 32;
    // Marks k..k+kBlock-1, each against the one before it.
    auto block = [&](std::size_t k) {
        std::uint16_t faults = 0;
        const std::uint8_t* at = index + 2 * k;
        const std::uint8_t* before = at - 2;
        for (std::size_t j = 0; j < kBlock; ++j) {
            const std::uint16_t v = LoadU16(at + 2 * j);
            faults |= static_cast<std::uint16_t>((v <= LoadU16(before + 2 * j)) | (v > last));
        }
        return faults;
    };
    if (n <= kBlock) {
        for (std::size_t k = 1; k < n; ++k) {
            const std::uint16_t v = LoadU16(index + 2 * k);
            bad |= (v <= LoadU16(index + 2 * (k - 1))) | (v > last);
        }
        return !bad;
    }
    for (std::size_t k = 1; k + kBlock <= n; k += kBlock) bad |= block(k);
    bad |= block(n - kBlock);
    return !bad;
}

DatFile::Decode DatFile::LayOut(const std::uint8_t* buf, std::size_t size, std::int64_t offset,
                               RecordLayout& out) {
    LayoutVisitor v{out};
    out.start = buf && offset >= 0 && static_cast<std::uint64_t>(offset) < size ? buf + offset : nullptr;
    const Decode r = WalkRecord(buf, size, offset, true, v);
    if (r != Decode::Ok) {
        // Nothing of a refused record: no count that reaches past what was laid out.
        out.content = out.markPointIndices = out.markDelays = nullptr;
        out.contentLength = 0;
        out.pointCount = out.strokeCount = out.markCount = 0;
    }
    return r;
}

DatFile::Decode DatFile::CheckRecord(const std::uint8_t* buf, std::size_t size, std::int64_t offset,
                                     std::string_view* content, CapacityFault* fault) {
    record_walk::CheckVisitor v;
    const Decode r = WalkRecord(buf, size, offset, true, v);
    if (r == Decode::Ok && content) *content = std::string_view(reinterpret_cast<const char*>(v.content), v.length);
    if (fault) *fault = v.fault;
    return r;
}

bool DatFile::ReadInk(const std::uint8_t* buf, std::size_t size, std::int64_t offset, RecordInk& out) {
    out.content = {};
    out.pointCount = out.strokeCount = 0;
    out.strokes.clear();
    InkVisitor v{out};
    return WalkRecord(buf, size, offset, false, v) == Decode::Ok;
}


}  // namespace virko
