/*
 * Turns the ink of handwritten words into rows of numbers, one column a statistic, and reduces the
 * columns to summaries, histograms and outliers. ComputeStatistics cuts the collections into
 * slices; worker threads run MeasureSlice, which reads each record and has MeasureInkOf append a
 * row for the word or one for each of its boxes. On the calling thread a StatisticsBuilder joins
 * the slices in order, then Finish summarises the columns on several threads, and
 * CombineStatistics pools finished collections. Rows are tied together by position alone: a
 * sample, its value in each column, and the boxes and texts that refer to it must stay aligned.
 * kNoValue marks a value that could not be formed, and the summaries leave it out.
 */
#include "collection/Statistics.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <numeric>
#include <thread>
#include <utility>

#include "formats/Compiler.h"
#include "formats/FileIo.h"
#include "formats/IdxStruct.h"

namespace virko {

namespace {

// Indexed by StatIndex, so the names must stand in the order of Stat; StatByName searches the same
// table through StatName.
constexpr const char* kNames[kStatCount] = {"strokes", "duration", "speed",  "pauses", "points_per_stroke", "interval",
                                            "size",    "aspect",   "slant",  "timing", "label", "confidence"};

// A delay this long or longer is a gap: the writer stopped, or the clock jumped.
constexpr std::uint32_t kGapMs = 3000;
// A delay with the top bit set is a clock that went back, wrapped.
constexpr std::uint32_t kBackwardMs = 0x80000000u;
// Delays all the same over at least this many marks: times made up, not measured.
constexpr int kFixedPaceMarks = 5;

// Reorders `v`. After nth_element everything before place h is no greater than v[h], so for an
// even count the other middle value is the largest of that part. For {4, 1, 3, 2}, h is 2, the
// upper middle 3, the lower 2 and the median 2.5.
double Median(std::vector<double>& v) {
    if (v.empty()) return kNoValue;
    const std::size_t n = v.size(), h = n / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(h), v.end());
    const double hi = v[h];
    if (n % 2) return hi;
    const double lo = *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(h));
    return (lo + hi) / 2;
}

int Points(const Stroke& s) { return std::min<int>(s.pointCount, kMaxStrokePoints); }

// The two ways a word reaches the statistics: decoded (when the recogniser
// needs it whole) or read where its record lies, which copies nothing.
struct DecodedInk {
    // Held by reference, so the word must outlive this view. DecodedInk and LaidOutInk offer the
    // same members, which lets TimesOf, MeasureInk and MeasureInkOf be written once as templates.
    const CurrentWord& w;
    int Strokes() const { return std::min<int>(w.strokeCount, kMaxStrokes); }
    int PointsOf(int s) const { return Points(w.strokes[s]); }
    Point16 At(int s, int p) const { return w.strokes[s].points[p]; }
    // The caller's buffer must hold two numbers for each point, up to 2 * kMaxStrokePoints.
    const std::uint16_t* Xy(int s, std::uint16_t* buffer) const {
        const int n = PointsOf(s);
        for (int q = 0; q < n; ++q) buffer[2 * q] = w.strokes[s].points[q].x, buffer[2 * q + 1] = w.strokes[s].points[q].y;
        return buffer;
    }
    int Marks() const { return std::min<int>(w.markCount, kMaxMarks); }
    // The word's own array serves here and the buffer stays untouched, while LaidOutInk fills the
    // buffer. Callers must therefore read through the returned pointer and keep the buffer alive
    // as long as they use it.
    const std::uint16_t* MarkPoints(std::uint16_t*) const { return w.markPointIndex; }
    const std::uint32_t* MarkDelays(std::uint32_t*) const { return w.markDelayMs; }
    int ContentLength() const { return std::min<int>(w.contentLength, kMaxContentBytes); }
    const std::uint8_t* Content() const { return w.content; }
};

// `n` little-endian numbers of the record's bytes as numbers of this machine:
// a copy the loops over them can take several at a time.
template <class T>
const T* LittleEndian(const std::uint8_t* bytes, int n, T* buffer) {
    // The bytes may lie at any address in the record, so they are copied rather than read through
    // a cast pointer, which would need alignment.
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(buffer, bytes, sizeof(T) * static_cast<std::size_t>(n));
    } else {
        for (int k = 0; k < n; ++k) {
            T v = 0;
            // The lowest byte comes first: 0x34, 0x12 becomes 0x1234.
            for (std::size_t b = 0; b < sizeof(T); ++b) v |= static_cast<T>(bytes[sizeof(T) * k + b]) << (8 * b);
            buffer[k] = v;
        }
    }
    return buffer;
}

// A record passed the decoder's checks, so its counts are within the capacities.
struct LaidOutInk {
    const RecordLayout& r;
    int Strokes() const { return std::min<int>(r.strokeCount, kMaxStrokes); }
    int PointsOf(int s) const { return std::min<int>(r.strokes[s].pointCount, kMaxStrokePoints); }
    Point16 At(int s, int p) const { return r.PointOf(s, p); }
    const std::uint16_t* Xy(int s, std::uint16_t* buffer) const {
        // A point is an x and a y next to each other, hence twice the number of points.
        return LittleEndian(r.strokes[s].xy, 2 * PointsOf(s), buffer);
    }
    int Marks() const { return std::min<int>(r.markCount, kMaxMarks); }
    const std::uint16_t* MarkPoints(std::uint16_t* buffer) const { return LittleEndian(r.markPointIndices, Marks(), buffer); }
    const std::uint32_t* MarkDelays(std::uint32_t* buffer) const { return LittleEndian(r.markDelays, Marks(), buffer); }
    int ContentLength() const { return std::min<int>(r.contentLength, kMaxContentBytes); }
    const std::uint8_t* Content() const { return r.content; }
};

// The first and last time of each stroke with points, in ms from the first
// point, as the replay meets the marks: at point j the next mark moves the
// clock on when it names j. So the marks that count are the longest run from
// the first whose points rise and lie within the word; only the strokes'
// ends are needed, so no time of a point between them is kept.
struct StrokeTimes {
    // Set only for strokes with points; the entries of an empty stroke stay uninitialised, and
    // MeasureInk skips such strokes before it looks at them.
    std::int64_t first[kMaxStrokes];
    std::int64_t last[kMaxStrokes];
    int start[kMaxStrokes];  // where stroke s's points start among the word's
    int points = 0;          // of the word
};

// A word's marks as numbers (Marks::Of).
struct Marks {
    // May point into the buffers that were passed to MarkPoints and MarkDelays, which must then
    // live as long as this does.
    const std::uint16_t* point;
    const std::uint32_t* delay;
    int count;
};

// Example: strokes of 3 and 2 points start at 0 and 3. Marks at points 0, 2 and 3 with delays 0,
// 20 and 100 give the first stroke the times 0 to 20 and the second 120 to 120.
template <class W>
void TimesOf(const W& w, const Marks& m, StrokeTimes& t) {
    const int strokes = w.Strokes();
    int at = 0;
    // The comma keeps the order: the start is stored before `at` moves past the stroke's points.
    for (int s = 0; s < strokes; ++s) t.start[s] = at, at += w.PointsOf(s);
    t.points = at;
    const int marks = m.count;
    int reached = 0;
    // Stops at the first mark that does not rise or names a point beyond the word. Marks after it
    // move the clock no more, even where they would be in order again.
    for (int prev = -1; reached < marks; ++reached) {
        const int p = m.point[reached];
        if (p <= prev || p >= at) break;
        prev = p;
    }
    int i = 0;
    std::int64_t now = 0;
    // Keeps its place in `i` and `now` between calls, so it must be asked for points in rising
    // order. The loop below does so by taking the strokes in order, first point before last.
    auto clock = [&](int j) {
        while (i < reached && m.point[i] <= j) now += m.delay[i++];
        return now;
    };
    // A delay on the word's first point is time before the ink began; taking it off makes the
    // first point time 0.
    const std::int64_t zero = clock(0);
    for (int s = 0; s < strokes; ++s) {
        const int n = w.PointsOf(s);
        if (n == 0) continue;
        t.first[s] = clock(t.start[s]) - zero;
        t.last[s] = clock(t.start[s] + n - 1) - zero;
    }
}

// The Euclidean length of a step whose square is q: most steps are short, and a
// table of the roots of small squares gives them without a root each.
constexpr int kRootTable = 4096;
// Indexed by the square itself, so it covers steps shorter than 64 units (64 * 64 = 4096). Filled
// when the program starts, before the first word is measured.
const std::array<double, kRootTable> kRoots = [] {
    std::array<double, kRootTable> r{};
    for (int k = 0; k < kRootTable; ++k) r[static_cast<std::size_t>(k)] = std::sqrt(static_cast<double>(k));
    return r;
}();
// A step of 3 by 4 has the square 25 and reads 5 from the table; a square of 4096 is the first
// that is computed.
double StepLength(std::int64_t q) {
    return q < kRootTable ? kRoots[static_cast<std::size_t>(q)] : std::sqrt(static_cast<double>(q));
}

// The values of the ink of some strokes (all of the word's, or a box's), in
// the order given.
struct InkValues {
    // Each starts without a value, and MeasureInk sets only those the ink can give: a single dot
    // has a size but no speed, aspect or slant.
    double duration = kNoValue, speed = kNoValue, pauses = kNoValue, pointsPerStroke = kNoValue, interval = kNoValue,
           size = kNoValue, aspect = kNoValue, slant = kNoValue;
    int strokesWithPoints = 0;
};

// What a stroke adds to its word's values.
struct StrokeSums {
    // The box around the points, the sideways movement against the vertical one (`lean`), the
    // vertical way travelled up or down (`rise`), and the length of the line through the points.
    int minX, maxX, minY, maxY;
    std::int64_t lean, rise;
    double length;
};

// The sums of one stroke of `n` >= 1 points, (x, y) after each other in `xy`.
VIRKO_WIDE_VECTORS StrokeSums SumStroke(const std::uint16_t* xy, int n) {
    // Each sum in a loop of its own that the compiler runs several points at
    // a time; n <= kMaxStrokePoints keeps every sum of a stroke within 32 bits.
    int xs[kMaxStrokePoints], ys[kMaxStrokePoints];
    // Without a point there is no xs[0] to start the box from.
    if (n < 1) return StrokeSums{0, 0, 0, 0, 0, 0, 0};
    for (int q = 0; q < n; ++q) xs[q] = xy[2 * q], ys[q] = xy[2 * q + 1];
    int minX = xs[0], maxX = xs[0], minY = ys[0], maxY = ys[0];
    for (int q = 1; q < n; ++q) {
        minX = std::min(minX, xs[q]), maxX = std::max(maxX, xs[q]);
        minY = std::min(minY, ys[q]), maxY = std::max(maxY, ys[q]);
    }
    std::int32_t lean = 0, rise = 0;
    std::uint64_t squares[kMaxStrokePoints];
    // Step q leads from point q - 1 to point q, so squares[0] is never set and the loops that read
    // the squares start at 1 too.
    for (int q = 1; q < n; ++q) {
        const int dx = xs[q] - xs[q - 1], dy = ys[q] - ys[q - 1];
        // Coordinates have 16 bits, so one square still fits 32 bits, but the sum of two (up to
        // 8589672450) does not; that is why it is formed in 64.
        const std::uint32_t ax = static_cast<std::uint32_t>(dx < 0 ? -dx : dx), ay = static_cast<std::uint32_t>(dy < 0 ? -dy : dy);
        squares[q] = static_cast<std::uint64_t>(ax) * ax + static_cast<std::uint64_t>(ay) * ay;
        // y points down: a stroke leaning right moves left as it goes down.
        lean -= dx * ((dy > 0) - (dy < 0));
        // The height of the step whether it goes up or down. Level steps add nothing here nor to
        // `lean`, so they do not bear on the slant.
        rise += static_cast<std::int32_t>(ay);
    }
    // Four sums of the steps' lengths, so that no addition waits for the one before.
    double part[4] = {0, 0, 0, 0};
    int q = 1;
    // Takes four steps while four remain. With 7 points there are steps 1 to 6: 1 to 4 go here, 5
    // and 6 are added to part[0] by the loop after it.
    for (; q + 3 < n; q += 4)
        for (int k = 0; k < 4; ++k) part[k] += StepLength(static_cast<std::int64_t>(squares[q + k]));
    for (; q < n; ++q) part[0] += StepLength(static_cast<std::int64_t>(squares[q]));
    const double odd = part[0] + part[2], even = part[1] + part[3];
    return StrokeSums{minX, maxX, minY, maxY, lean, rise, odd + even};
}

// Needs the times TimesOf has filled, and the strokes in writing order, since a pause runs from
// the end of one listed stroke to the start of the next. For a box of strokes 0 and 2 the pause
// therefore includes the time spent on stroke 1.
template <class W>
InkValues MeasureInk(const W& w, std::span<const int> strokes, const StrokeTimes& t, int characters) {
    InkValues v;
    long points = 0, pairs = 0;
    double length = 0;
    // Whole numbers, summed exactly.
    std::int64_t downTime = 0, pauseSum = 0, lean = 0, rise = 0;
    std::int64_t tMin = 0, tMax = 0, lastEnd = 0;
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    std::uint16_t xy[2 * kMaxStrokePoints];
    for (int s : strokes) {
        const int n = w.PointsOf(s);
        // An empty stroke has no times, no first point and no box, and it does not count as a
        // stroke of the word either.
        if (n == 0) continue;
        const std::int64_t t0 = t.first[s], t1 = t.last[s];
        const Point16 p0 = w.At(s, 0);
        const int px = p0.x, py = p0.y;
        // The first stroke with points sets the bounds, because the zeros they were declared with
        // would otherwise count as a time and a place. A pause exists only from the second such
        // stroke on.
        if (v.strokesWithPoints == 0) {
            tMin = t0, tMax = t1;
            minX = maxX = px;
            minY = maxY = py;
        } else {
            pauseSum += t0 - lastEnd;
        }
        tMin = std::min(tMin, t0);
        tMax = std::max(tMax, t1);
        lastEnd = t1;
        ++v.strokesWithPoints;
        points += n;
        // A stroke of n points has n - 1 steps between points; the way from one stroke to the next
        // belongs to `pauses`, not to `interval`.
        pairs += n - 1;
        downTime += t1 - t0;
        const StrokeSums sums = SumStroke(w.Xy(s, xy), n);
        lean += sums.lean, rise += sums.rise;
        length += sums.length;
        const int sMinX = sums.minX, sMaxX = sums.maxX, sMinY = sums.minY, sMaxY = sums.maxY;
        minX = std::min(minX, sMinX), maxX = std::max(maxX, sMaxX);
        minY = std::min(minY, sMinY), maxY = std::max(maxY, sMaxY);
    }
    if (v.strokesWithPoints == 0) return v;
    v.duration = static_cast<double>(tMax - tMin);
    // Length a millisecond of writing, pauses left out. Ink without usable marks, or of single
    // dots, has no writing time and so no speed.
    if (downTime > 0) v.speed = length / static_cast<double>(downTime);
    if (v.strokesWithPoints >= 2) v.pauses = static_cast<double>(pauseSum) / (v.strokesWithPoints - 1);
    v.pointsPerStroke = static_cast<double>(points) / v.strokesWithPoints;
    if (pairs > 0) v.interval = static_cast<double>(downTime) / static_cast<double>(pairs);
    const double width = maxX - minX, height = maxY - minY;
    // Characters are taken to stand side by side, so the width is shared among them: 300 wide, 90
    // high and 3 characters give max(90, 100) = 100. The inner max keeps an empty word from
    // dividing by 0.
    v.size = std::max(height, width / std::max(characters, 1));
    if (height > 0) v.aspect = width / height;
    // Degrees from the upright, positive when leaning right. A stroke going 6 down and 3 to the
    // left has lean 3 and rise 6, about 26.6 degrees. Without vertical movement there is no
    // direction to speak of.
    if (rise > 0) v.slant = std::atan2(static_cast<double>(lean), static_cast<double>(rise)) * 180.0 / M_PI;
    return v;
}

// The one place that adds a row: a sample and a value in every column, kNoValue included, so that
// one index fits `samples` and all columns.
void Put(SampleValues& out, const Sample& sample, const std::array<double, kStatCount>& values) {
    out.samples.push_back(sample);
    for (int k = 0; k < kStatCount; ++k) out.values[static_cast<std::size_t>(k)].push_back(values[static_cast<std::size_t>(k)]);
}

// Leaves Strokes, Timing, Label and Confidence alone, since they need the model, the marks or the
// recogniser rather than the ink of the strokes; MeasureInkOf sets them.
void PutInk(std::array<double, kStatCount>& a, const InkValues& v) {
    a[StatIndex(Stat::Duration)] = v.duration;
    a[StatIndex(Stat::Speed)] = v.speed;
    a[StatIndex(Stat::Pauses)] = v.pauses;
    a[StatIndex(Stat::PointsPerStroke)] = v.pointsPerStroke;
    a[StatIndex(Stat::Interval)] = v.interval;
    a[StatIndex(Stat::Size)] = v.size;
    a[StatIndex(Stat::Aspect)] = v.aspect;
    a[StatIndex(Stat::Slant)] = v.slant;
}

std::array<double, kStatCount> NoValues() {
    std::array<double, kStatCount> a;
    a.fill(kNoValue);
    return a;
}

// The timing anomalies of a word, by kind.
struct TimingCounts {
    std::int64_t zero = 0, backward = 0, gaps = 0;
    bool fixed = false;
};

VIRKO_WIDE_VECTORS TimingCounts CountTimingOf(const std::uint16_t* point, const std::uint32_t* delay, int marks) {
    // A mark is backward when its delay wrapped or its point does not rise;
    // the rest are paced unless their delay is 0. Counted without a branch a
    // mark, so that several marks are counted at a time.
    TimingCounts c;
    std::int32_t zero = 0, backward = 0, gaps = 0, paced = 0;
    // Starts at the second mark, as the first has none before it to rise from. Its delay is thus
    // not judged at all.
    for (int i = 1; i < marks; ++i) {
        const std::uint32_t d = delay[i];
        const int back = (d >= kBackwardMs) | (point[i] <= point[i - 1]);
        backward += back;
        zero += !back & (d == 0);
        // Counted beside `paced`, not instead of it: a delay of 5000 is both a gap and a paced
        // mark.
        gaps += !back & (d >= kGapMs);
        paced += !back & (d != 0);
    }
    if (paced >= kFixedPaceMarks) {
        std::uint32_t pace = 0;
        int first = 1;
        // Finds the first paced mark by the same three conditions as the count above. At least
        // kFixedPaceMarks of them exist here, so the loop breaks before `first` runs past the
        // delays.
        for (; first < marks; ++first)
            if (delay[first] < kBackwardMs && point[first] > point[first - 1] && delay[first] != 0) break;
        pace = delay[first];
        std::int32_t other = 0;
        for (int i = first + 1; i < marks; ++i) {
            const std::uint32_t d = delay[i];
            const int back = (d >= kBackwardMs) | (point[i] <= point[i - 1]);
            // Only a paced mark of another delay speaks against a fixed pace. After the first
            // mark, delays 10, 10, 0, 10, 10, 10 are five paced marks alike: the pace is fixed,
            // with one zero delay beside it.
            other += !back & (d != 0) & (d != pace);
        }
        c.fixed = other == 0;
    }
    c.zero = zero, c.backward = backward, c.gaps = gaps;
    return c;
}

// Adds the word's anomalies to the totals and sets `value` to their number, a fixed pace counting
// as one: 2 zero delays, 1 gap and a fixed pace give 4. All marks are judged, also those after the
// point where TimesOf stops.
void CountTiming(const Marks& m, StatCounts& c, double& value) {
    const TimingCounts t = CountTimingOf(m.point, m.delay, m.count);
    c.zeroDelays += t.zero, c.backwardDelays += t.backward, c.gaps += t.gaps, c.fixedPaceWords += t.fixed;
    value = static_cast<double>(t.zero + t.backward + t.gaps + (t.fixed ? 1 : 0));
}

// `sample` is the row in the values, not the entry number. The first byte goes into the low half
// of the code, so B0 A1 becomes 0xA1B0; StrokesAgainstWriter and Finish take the code apart the
// same way.
StrokeBox BoxOf(std::size_t sample, const std::uint8_t* content, int k, int strokes) {
    return StrokeBox{static_cast<std::uint32_t>(sample),
                     static_cast<std::uint16_t>(content[2 * k] | (content[2 * k + 1] << 8)),
                     static_cast<std::uint16_t>(strokes)};
}

// A word's confidence: that of its least sure box among the characters the
// model knows (none when it knows none).
template <class Expected>
double LeastKnown(const std::vector<double>& sure, int boxed, const Expected& expected) {
    // A known box without a confidence cannot be told apart here, so `sure` must be filled box by
    // box in the order of `expected`. Confidences 0.9, 0.4 and 0.2 with the third character
    // unknown give 0.4.
    double least = kNoValue;
    for (int k = 0; k < boxed && k < static_cast<int>(sure.size()); ++k)
        if (expected(k) > 0) least = HasValue(least) ? std::min(least, sure[static_cast<std::size_t>(k)]) : sure[static_cast<std::size_t>(k)];
    return least;
}

// Stroke numbers 0, 1, 2, ...: all of a word's strokes in order.
constexpr std::array<int, kMaxStrokes> kEveryStroke = [] {
    std::array<int, kMaxStrokes> a{};
    for (int s = 0; s < kMaxStrokes; ++s) a[static_cast<std::size_t>(s)] = s;
    return a;
}();

// The values of one word read through `w`; `decoded` is the word itself,
// needed only to ask the recogniser of its boxes (`label`).
// What `strokes` waits for under countsLater (SliceStatistics::texts).
struct LaterCounts {
    // The character codes of the samples, one after another; `ends` has one number for each row,
    // the place in `texts` where that row's characters stop. A row without characters repeats the
    // end before it.
    std::vector<std::uint16_t>& texts;
    std::vector<std::uint32_t>& ends;
};

// Appends one row for the word, or at character level one for each box and none for the word.
// `decoded` may be null, and then label and confidence get no value. MeasureSlice passes `later`
// only when there is no judge, so the raw stroke count is stored in place of a difference.
template <class W>
void MeasureInkOf(const Sample& sample, const W& w, const CurrentWord* decoded,
                  const std::vector<std::vector<std::int32_t>>* groups, const StatisticsOptions& options,
                  SampleValues& out, StatCounts& counts, std::vector<StrokeBox>* boxes, LaterCounts* later = nullptr) {
    // `marks` may point into these two, so they stay in scope for as long as the marks are read.
    std::uint16_t pointBuffer[kMaxMarks];
    std::uint32_t delayBuffer[kMaxMarks];
    const Marks marks{w.MarkPoints(pointBuffer), w.MarkDelays(delayBuffer), w.Marks()};
    StrokeTimes t;
    TimesOf(w, marks, t);
    const int strokes = w.Strokes();
    // A character takes two bytes; an odd byte at the end is left out.
    const int chars = w.ContentLength() / 2;
    const std::uint8_t* content = w.Content();
    ++counts.words;
    counts.characters += chars;
    counts.points += t.points;
    counts.strokes += strokes;
    if (groups) ++counts.segmented;

    const CharacterJudge* judge = options.judge;
    auto gbkOf = [&](int k) { return std::string_view(reinterpret_cast<const char*>(content) + 2 * k, 2); };
    // 0 means that no count is known: no judge, or a first byte below 0x81, which cannot begin a
    // two-byte GBK character. Callers treat only results above 0 as a count.
    auto expected = [&](int k) { return judge && content[2 * k] >= 0x81 ? judge->ExpectedStrokes(gbkOf(k)) : 0; };
    auto rank = [&](int k, std::span<const int> group) {
        if (!judge || !options.label || !decoded || content[2 * k] < 0x81) return 0;
        return judge->LabelRank(*decoded, group, gbkOf(k), kLabelCandidates);
    };
    // A box's strokes: each once, only those the word has, ascending.
    std::array<int, kMaxStrokes> groupBuffer;
    // The span points into groupBuffer, which the next call overwrites, so one box's strokes must
    // be used or copied before asking for another's. In a word of 4 strokes the group 3, 1, 3, 99
    // becomes 1, 3.
    auto groupOf = [&](int k) {
        bool in[kMaxStrokes] = {};
        for (std::int32_t s : (*groups)[static_cast<std::size_t>(k)])
            if (s >= 0 && s < strokes) in[s] = true;
        std::size_t n = 0;
        for (int s = 0; s < strokes; ++s)
            if (in[s]) groupBuffer[n++] = s;
        return std::span<const int>(groupBuffer.data(), n);
    };
    // Text and boxes need not agree in number: 3 characters with 2 boxes are judged for the first
    // 2 only. Without groups it is 0, so character level then adds no rows.
    const int boxed = groups ? std::min<int>(chars, static_cast<int>(groups->size())) : 0;

    std::array<double, kStatCount> a = NoValues();
    double timing = 0;
    // Done before the levels part, so that the totals include the word's timing also when its rows
    // are characters. Those rows have no timing value of their own.
    CountTiming(marks, counts, timing);
    std::vector<double> sure;
    if (options.level == StatLevel::Character) {
        if (judge && options.label && decoded && boxed > 0) {
            // Copied out box by box because each groupOf call reuses the same buffer.
            std::vector<std::vector<int>> boxesOf(static_cast<std::size_t>(boxed));
            for (int k = 0; k < boxed; ++k) {
                const std::span<const int> g = groupOf(k);
                boxesOf[static_cast<std::size_t>(k)].assign(g.begin(), g.end());
            }
            // All boxes are judged in one call for the word. After a failed call the list is
            // emptied, so that no half-filled confidences reach the rows.
            if (!judge->BoxConfidences(*decoded, boxesOf, std::string_view(reinterpret_cast<const char*>(content), 2 * boxed), sure))
                sure.clear();
        }
        for (int k = 0; k < boxed; ++k) {
            const std::span<const int> g = groupOf(k);
            // One box holds one character, so its width is not shared out.
            const InkValues ink = MeasureInk(w, g, t, 1);
            a = NoValues();
            PutInk(a, ink);
            if (later) {
                if (content[2 * k] >= 0x81) {
                    // The raw count for now; StatisticsBuilder::Finish(judge) takes the expected
                    // count off once the model is there.
                    a[StatIndex(Stat::Strokes)] = ink.strokesWithPoints;
                    later->texts.push_back(BoxOf(0, content, k, 0).code);
                    // out.Size() is the row this box is about to get, so the box must be recorded
                    // before Put.
                    if (boxes) boxes->push_back(BoxOf(out.Size(), content, k, ink.strokesWithPoints));
                }
                // Added for every row, also for a character that left no text, because Finish
                // pairs row i with end i.
                later->ends.push_back(static_cast<std::uint32_t>(later->texts.size()));
            } else if (const int e = expected(k); e > 0) {
                // The difference from the model: 9 strokes where 8 are expected give 1, and 7 give
                // -1.
                a[StatIndex(Stat::Strokes)] = ink.strokesWithPoints - e;
                if (boxes) boxes->push_back(BoxOf(out.Size(), content, k, ink.strokesWithPoints));
            }
            if (const int r = rank(k, g); r > 0) a[StatIndex(Stat::Label)] = r;
            if (k < static_cast<int>(sure.size()) && expected(k) > 0) a[StatIndex(Stat::Confidence)] = sure[static_cast<std::size_t>(k)];
            Put(out, Sample{sample.entry, sample.idx, k}, a);
        }
        return;
    }
    const InkValues ink = MeasureInk(w, std::span<const int>(kEveryStroke.data(), static_cast<std::size_t>(strokes)), t, chars);
    PutInk(a, ink);
    a[StatIndex(Stat::Timing)] = timing;
    if (later) {
        // A single character that cannot have a count leaves the whole word without one, as a sum
        // over part of the text could not be compared with all its strokes. An empty word has none
        // either.
        bool all = chars > 0;
        for (int k = 0; k < chars && all; ++k) all = content[2 * k] >= 0x81;
        if (all) {
            a[StatIndex(Stat::Strokes)] = ink.strokesWithPoints;
            for (int k = 0; k < chars; ++k) later->texts.push_back(BoxOf(0, content, k, 0).code);
            if (boxes)
                for (int k = 0; k < boxed; ++k) {
                    // Only strokes with points count, as in strokesWithPoints, so that boxes and
                    // words are measured alike.
                    int n = 0;
                    for (int st : groupOf(k)) n += w.PointsOf(st) > 0;
                    boxes->push_back(BoxOf(out.Size(), content, k, n));
                }
        }
        later->ends.push_back(static_cast<std::uint32_t>(later->texts.size()));
    } else if (chars > 0 && judge) {
        int e = 0;
        for (int k = 0; k < chars && e >= 0; ++k) {
            const int ek = expected(k);
            // -1 marks an unknown character and ends the loop. Expected counts 8 and 5 give 13,
            // and a word of 12 strokes gets -1; with the second unknown the word gets no value.
            e = ek > 0 ? e + ek : -1;
        }
        if (e > 0) {
            a[StatIndex(Stat::Strokes)] = ink.strokesWithPoints - e;
            if (boxes)
                for (int k = 0; k < boxed; ++k) {
                    int n = 0;
                    for (int st : groupOf(k)) n += w.PointsOf(st) > 0;
                    boxes->push_back(BoxOf(out.Size(), content, k, n));
                }
        }
    }
    int ranks = 0, judged = 0;
    // The mean over the boxes that got a rank: ranks 1 and 4 beside an unranked box give 2.5, not
    // a third of 5.
    if (options.label && decoded)
        for (int k = 0; k < boxed; ++k)
            if (const int r = rank(k, groupOf(k)); r > 0) ranks += r, ++judged;
    if (judged > 0) a[StatIndex(Stat::Label)] = static_cast<double>(ranks) / judged;
    if (judge && options.label && decoded && boxed > 0) {
        std::vector<std::vector<int>> boxesOf(static_cast<std::size_t>(boxed));
        for (int k = 0; k < boxed; ++k) {
            const std::span<const int> g = groupOf(k);
            boxesOf[static_cast<std::size_t>(k)].assign(g.begin(), g.end());
        }
        std::vector<double> sure;
        if (judge->BoxConfidences(*decoded, boxesOf, std::string_view(reinterpret_cast<const char*>(content), 2 * boxed), sure))
            a[StatIndex(Stat::Confidence)] = LeastKnown(sure, boxed, expected);
    }
    // Comes last, since the boxes recorded above refer to the row that this call creates.
    Put(out, sample, a);
}

}  // namespace

const char* StatName(Stat s) { return kNames[StatIndex(s)]; }

std::optional<Stat> StatByName(std::string_view name) {
    for (Stat s : kAllStats)
        if (name == StatName(s)) return s;
    return std::nullopt;
}

void SampleValues::Clear() {
    samples.clear();
    for (auto& v : values) v.clear();
}

// distinctCharacters is not added, because a character found in both parts would count twice.
// Finish and CombineStatistics take it from the joined codes instead.
void StatCounts::Add(const StatCounts& o) {
    entries += o.entries, deleted += o.deleted, damaged += o.damaged, words += o.words;
    characters += o.characters, points += o.points, strokes += o.strokes, segmented += o.segmented;
    zeroDelays += o.zeroDelays, backwardDelays += o.backwardDelays, gaps += o.gaps, fixedPaceWords += o.fixedPaceWords;
}

// Works on a copy without the missing values, so `count` may be smaller than the column. With no
// value left the rest of the summary keeps its defaults and has no histogram.
StatSummary Summarize(std::span<const double> values, int bins) {
    StatSummary s;
    std::vector<double> v;
    v.reserve(values.size());
    for (double x : values)
        if (HasValue(x)) v.push_back(x);
    s.count = static_cast<std::int64_t>(v.size());
    if (v.empty()) return s;
    double sum = 0;
    for (double x : v) sum += x;
    s.mean = sum / static_cast<double>(v.size());
    s.min = *std::min_element(v.begin(), v.end());
    s.max = *std::max_element(v.begin(), v.end());
    // The histogram's bins as NumPy's histogram(bins, range=(min, max)) finds them.
    bins = std::max(bins, 1);
    double lo = s.min, hi = s.max;
    // Equal values would give bins of no width and a division by 0: if all are 3, the range
    // becomes 2.5 to 3.5.
    if (lo == hi) lo -= 0.5, hi += 0.5;
    s.histogram.edges.resize(static_cast<std::size_t>(bins) + 1);
    const double step = (hi - lo) / bins;
    for (int k = 0; k < bins; ++k) s.histogram.edges[static_cast<std::size_t>(k)] = lo + k * step;
    // Set outright, as lo + bins * step may miss the maximum by a rounding.
    s.histogram.edges[static_cast<std::size_t>(bins)] = hi;
    s.histogram.counts.assign(static_cast<std::size_t>(bins), 0);
    const double norm = bins / (hi - lo);
    const auto& e = s.histogram.edges;
    for (double x : v) {
        // From 0 to 10 in 5 bins the value 3 gives 1, and 10 gives 5, which the clamp brings back
        // into the last bin. The product can round across an edge, so the two lines after the
        // clamp compare with the edges themselves and move the value by one bin where needed.
        int k = static_cast<int>((x - lo) * norm);
        k = std::clamp(k, 0, bins - 1);
        if (x < e[static_cast<std::size_t>(k)] && k > 0) --k;
        if (x >= e[static_cast<std::size_t>(k) + 1] && k != bins - 1) ++k;
        ++s.histogram.counts[static_cast<std::size_t>(k)];
    }
    s.median = Median(v);
    // Overwrites the values with their distances from the median, so it must follow the histogram,
    // the extremes and the mean. The median of these distances is the `mad`.
    for (double& x : v) x = std::fabs(x - s.median);
    s.mad = Median(v);
    return s;
}

// Both factors bring their measure of spread to that of a standard deviation for normally
// distributed values. The second serves when over half the values are equal: 1, 1, 1, 1, 6 have
// mad 0 and a mean distance of 1, so the scale is 1.2533.
double OutlierScale(std::span<const double> values, double median, double mad) {
    if (HasValue(mad) && mad > 0) return 1.4826 * mad;
    double sum = 0;
    std::int64_t n = 0;
    for (double x : values)
        if (HasValue(x)) sum += std::fabs(x - median), ++n;
    if (n > 0 && sum > 0) return 1.2533 * sum / static_cast<double>(n);
    // Without any spread the scale is still not 0, because RankOutliersBy divides by it.
    return 1.0;
}

std::vector<Outlier> RankOutliers(const SampleValues& values, Stat s, double median, double scale, int n) {
    return RankOutliersBy(values, s, values.values[static_cast<std::size_t>(StatIndex(s))], median, scale, n);
}

// Ranks the rows by `col` but reports each with its value in the statistic's own column. Row i of
// `col` must therefore be sample i, and `scale` must not be 0.
std::vector<Outlier> RankOutliersBy(const SampleValues& values, Stat s, std::span<const double> col, double median,
                                    double scale, int n) {
    const std::vector<double>& own = values.values[static_cast<std::size_t>(StatIndex(s))];
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < col.size(); ++i)
        if (HasValue(col[i])) order.push_back(i);
    auto score = [&](std::size_t i) { return std::fabs(col[i] - median) / scale; };
    auto further = [&](std::size_t a, std::size_t b) {
        const double sa = score(a), sb = score(b);
        // Equal scores go by row, since partial_sort does not keep the order of equals; the same
        // input thus gives the same list.
        return sa != sb ? sa > sb : a < b;
    };
    const std::size_t keep = std::min<std::size_t>(order.size(), static_cast<std::size_t>(std::max(n, 0)));
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(keep), order.end(), further);
    std::vector<Outlier> out;
    // A row exactly at the median is no outlier, so fewer than n may come back. The order is by
    // falling score, so these are at the end.
    for (std::size_t j = 0; j < keep; ++j)
        if (score(order[j]) > 0) out.push_back(Outlier{values.samples[order[j]], own[order[j]], score(order[j])});
    return out;
}

void MeasureWord(const Sample& sample, const CurrentWord& word, const std::vector<std::vector<std::int32_t>>* groups,
                 const StatisticsOptions& options, SampleValues& out, StatCounts& counts, std::vector<StrokeBox>* boxes) {
    MeasureInkOf(sample, DecodedInk{word}, &word, groups, options, out, counts, boxes);
}

void MeasureRecord(const Sample& sample, const RecordLayout& record,
                   const std::vector<std::vector<std::int32_t>>* groups, const StatisticsOptions& options,
                   SampleValues& out, StatCounts& counts, std::vector<StrokeBox>* boxes) {
    // There is no decoded word to hand to the recogniser, so these rows get neither a label nor a
    // confidence, whatever the options say.
    MeasureInkOf(sample, LaidOutInk{record}, nullptr, groups, options, out, counts, boxes);
}

// Replaces the model's count by the writer's own habit, the median of the other boxes of the same
// character. If the model says 8 and the writer's boxes have 7, 7 and 9 strokes, the row of the
// third held 1; taking off 7 - 8 makes it 2, which is 9 - 7. A row of several boxes is corrected
// once for each, and a character with a single box keeps the model's count.
std::vector<double> StrokesAgainstWriter(const SampleValues& values, std::span<const StrokeBox> boxes,
                                         const CharacterJudge& judge, StatLevel level) {
    std::vector<double> ranked = values.values[static_cast<std::size_t>(StatIndex(Stat::Strokes))];
    // There a row is a whole collection's median, which no box belongs to.
    if (level == StatLevel::Collection) return ranked;
    // The boxes by character, fewest strokes first: the median of a
    // character's other boxes is that of its run with one of this box's count left out.
    // Two stable counting passes, by count and then by character, keep the
    // boxes' own order among equals.
    std::uint16_t most = 0;
    for (const StrokeBox& b : boxes) most = std::max(most, b.strokes);
    std::vector<std::uint32_t> byCount(boxes.size()), order(boxes.size());
    {
        // After the sums, at[c] is the first place for count c and moves up as places are filled.
        // For counts 2, 1, 2 it is 0, 0, 1, 3, and the boxes come out in the order 1, 0, 2.
        std::vector<std::uint32_t> at(static_cast<std::size_t>(most) + 2, 0);
        for (const StrokeBox& b : boxes) ++at[static_cast<std::size_t>(b.strokes) + 1];
        for (std::size_t c = 1; c < at.size(); ++c) at[c] += at[c - 1];
        for (std::size_t b = 0; b < boxes.size(); ++b) byCount[at[boxes[b].strokes]++] = static_cast<std::uint32_t>(b);
    }
    {
        // One place for every 16-bit code and one more, as each count is stored a place higher.
        std::vector<std::uint32_t> at(65537, 0);
        for (const StrokeBox& b : boxes) ++at[static_cast<std::size_t>(b.code) + 1];
        for (std::size_t c = 1; c < at.size(); ++c) at[c] += at[c - 1];
        // Walks the boxes by count, so within each character the counts stay ascending; the
        // medians below rely on it.
        for (std::uint32_t b : byCount) order[at[boxes[b].code]++] = b;
    }
    byCount = {};
    for (std::size_t from = 0; from < order.size();) {
        std::size_t to = from;
        while (to < order.size() && boxes[order[to]].code == boxes[order[from]].code) ++to;
        const std::size_t m = to - from;
        // Needs at least one other box to compare with.
        if (m >= 2) {
            const std::uint16_t code = boxes[order[from]].code;
            const char gbk[2] = {static_cast<char>(code & 0xff), static_cast<char>(code >> 8)};
            // Must be the count that was taken off when the row was measured, or the correction
            // would leave a remainder of the model in it.
            const int model = judge.ExpectedStrokes(std::string_view(gbk, 2));
            auto strokesAt = [&](std::size_t j) { return static_cast<double>(boxes[order[from + j]].strokes); };
            for (std::size_t p = 0; p < m; ++p) {
                // The others' sorted counts are this run's with place p skipped.
                auto other = [&](std::size_t j) { return strokesAt(j < p ? j : j + 1); };
                // For counts 7, 7, 9 and p = 0 the others are 7 and 9, so n is 2, h is 1 and the
                // median 8. Nothing is sorted again for any box.
                const std::size_t n = m - 1, h = n / 2;
                const double own = n % 2 ? other(h) : (other(h - 1) + other(h)) / 2;
                double& r = ranked[boxes[order[from + p]].sample];
                if (HasValue(r)) r -= own - model;
            }
        }
        from = to;
    }
    return ranked;
}

// Fails only when the system cannot read something, which ends the run. A record that was read but
// does not hold up is counted as damaged and the slice goes on.
Failure MeasureSlice(const CollectionShape& shape, const Slice& slice, const StatisticsOptions& options,
                     SliceStatistics& out) {
    // A collection whose index cannot be opened is no failure: its slice stays empty, and
    // ComputeStatistics passes the fact on through the builder's `opened`.
    if (!shape.idxOpen || slice.first >= slice.last) return std::nullopt;
    // A file that cannot be opened is the run's failure, as a word's record
    // the system cannot read: only what the files hold is judged damaged.
    if (!shape.datOpen)
        return "cannot read " +
               IoErrorText(shape.datError.value_or(FileError(ErrorCode::FileNotFound, shape.set.datPath, ENOENT)));
    if (shape.sdxError) return "cannot read " + IoErrorText(*shape.sdxError);
    if (shape.sgmError) return "cannot read " + IoErrorText(*shape.sgmError);
    // Only `label` asks the recogniser, which takes a decoded word; the rest
    // is read where the record lies.
    const bool decode = options.judge && options.label;
    CollectionReader reader(shape, decode ? CollectionReader::Words::Decoded : CollectionReader::Words::LaidOut);
    auto unreadable = [&](const std::string& path, std::int64_t entry, int error) -> Failure {
        // An error number of 0 says nothing about the cause, so a general input error stands in
        // for it.
        return "cannot read " + path + " (entry " + std::to_string(entry) + "): " + std::strerror(error ? error : EIO);
    };
    if (!reader.Begin(slice.first, slice.last)) return unreadable(shape.set.idxPath, slice.first, errno);
    EntryRead e;
    // A flag for each 16-bit code: repeats cost nothing, and the codes come out ascending below.
    std::vector<bool> seen(65536, false);
    const bool later = !options.judge && options.countsLater;
    LaterCounts laterCounts{out.texts, out.textEnds};
    while (reader.Next(e)) {
        // Checked before the entry is counted or its state looked at, so a file that cannot be
        // read ends the run even at a deleted entry.
        if (e.record == EntryRead::Record::ReadFailed) return unreadable(shape.set.datPath, e.entry, e.readError);
        if (e.seg == EntryRead::Seg::RecordUnreadable) return unreadable(shape.set.sdxPath, e.entry, e.readError);
        if (e.block == EntryRead::Block::ReadFailed) return unreadable(shape.set.sgmPath, e.entry, e.readError);
        ++out.counts.entries;
        if (e.index.state & kStateDeleted) {
            ++out.counts.deleted;
            continue;
        }
        if (e.record != EntryRead::Record::Ok || !e.layout || (decode && !e.word)) {
            ++out.counts.damaged;
            continue;
        }
        const Sample sample{e.entry, e.index.idxNumber, -1};
        // Boxes are only of use to compare stroke counts with a model, now or later; without
        // either none are collected.
        std::vector<StrokeBox>* boxes = options.judge || later ? &out.boxes : nullptr;
        if (decode)
            MeasureInkOf(sample, DecodedInk{*e.word}, e.word, e.Groups(), options, out.values, out.counts, boxes,
                         later ? &laterCounts : nullptr);
        else
            MeasureInkOf(sample, LaidOutInk{*e.layout}, nullptr, e.Groups(), options, out.values, out.counts, boxes,
                         later ? &laterCounts : nullptr);
        if (e.Groups()) out.sawBoxes = true;
        // Read from the record rather than from the rows, so the characters are found at every
        // level and with or without boxes.
        const int chars = std::min<int>(e.layout->contentLength, kMaxContentBytes) / 2;
        for (int k = 0; k < chars; ++k)
            seen[static_cast<std::size_t>(e.layout->content[2 * k] | (e.layout->content[2 * k + 1] << 8))] = true;
    }
    // Next returns false both at the end and on a failure; without this check a broken read would
    // pass for a short slice.
    if (reader.Failed()) return unreadable(shape.set.idxPath, reader.Position(), 0);
    for (std::size_t c = 0; c < seen.size(); ++c)
        if (seen[c]) out.codes.push_back(static_cast<std::uint16_t>(c));
    return std::nullopt;
}

StatisticsBuilder::StatisticsBuilder(std::string path, bool opened, const StatisticsOptions& options)
    : m_options(options), m_codes(65536, false) {
    m_result.path = std::move(path);
    m_result.opened = opened;
}

// Slices must come in their order, or the rows would no longer follow the entries. Everything that
// points at a row or into the texts counts from 0 within its slice and is shifted here.
void StatisticsBuilder::Add(SliceStatistics&& slice) {
    m_result.counts.Add(slice.counts);
    SampleValues& v = m_result.values;
    for (StrokeBox b : slice.boxes) {
        // The rows gathered so far are the offset, so this must come before the slice's samples
        // are appended: after 100 rows, box row 3 becomes 103.
        b.sample += static_cast<std::uint32_t>(v.Size());
        m_boxes.push_back(b);
    }
    v.samples.insert(v.samples.end(), slice.values.samples.begin(), slice.values.samples.end());
    for (int k = 0; k < kStatCount; ++k) {
        auto& to = v.values[static_cast<std::size_t>(k)];
        const auto& from = slice.values.values[static_cast<std::size_t>(k)];
        to.insert(to.end(), from.begin(), from.end());
    }
    // The same shift for the texts, taken before they grow: with 50 codes held, an end of 4
    // becomes 54.
    const std::uint32_t textsBefore = static_cast<std::uint32_t>(m_texts.size());
    m_texts.insert(m_texts.end(), slice.texts.begin(), slice.texts.end());
    for (std::uint32_t end : slice.textEnds) m_textEnds.push_back(textsBefore + end);
    for (std::uint16_t c : slice.codes) m_codes[c] = true;
    m_sawBoxes = m_sawBoxes || slice.sawBoxes;
}

// Makes up for a model that was not there while measuring: the raw counts become differences from
// it, and the rest runs as if it had been given from the start. If `judge` is null, every stroke
// count loses its value and its boxes go too.
StatisticsResult StatisticsBuilder::Finish(const CharacterJudge* judge) {
    if (m_options.countsLater && !m_options.judge) {
        // As MeasureWord reckons them: a sample counts when the model
        // expects a count of every one of its characters, and so do its boxes.
        std::vector<double>& col = m_result.values.values[static_cast<std::size_t>(StatIndex(Stat::Strokes))];
        std::uint32_t from = 0;
        for (std::size_t i = 0; i < col.size() && i < m_textEnds.size(); ++i) {
            const std::uint32_t to = m_textEnds[i];
            if (HasValue(col[i])) {
                int e = 0;
                // An unknown character sets e to -1 and ends the loop, and a row without
                // characters keeps 0. In both cases the row loses its value below.
                for (std::uint32_t t = from; t < to && judge && e >= 0; ++t) {
                    const char gbk[2] = {static_cast<char>(m_texts[t] & 0xff), static_cast<char>(m_texts[t] >> 8)};
                    const int et = judge->ExpectedStrokes(std::string_view(gbk, 2));
                    e = et > 0 ? e + et : -1;
                }
                col[i] = judge && e > 0 ? col[i] - e : kNoValue;
            }
            // Moves on for rows without a value as well, or the next row would read this one's
            // characters.
            from = to;
        }
        // Must follow the loop, which settles the rows that keep a value. Boxes of the others
        // would otherwise shift the writer's medians.
        std::erase_if(m_boxes, [&](const StrokeBox& b) { return b.sample >= col.size() || !HasValue(col[b.sample]); });
        m_texts = {};
        m_textEnds = {};
        // The Finish below ranks the strokes against the writer only when a judge is set.
        m_options.judge = judge;
        m_options.countsLater = false;
    }
    return Finish();
}

namespace {

// f(0) .. f(n - 1) on up to `threads` threads, the calling thread one of them.
void ForEachOnThreads(int n, unsigned threads, const std::function<void(int)>& f) {
    // Each thread takes the next number until none is left, so every k is handled once and low
    // numbers start first. The calls overlap in time, so `f` must not write what another call
    // reads or writes.
    std::atomic<int> next{0};
    auto work = [&] {
        for (int k; (k = next.fetch_add(1)) < n;) f(k);
    };
    std::vector<std::thread> others;
    // No more threads than there is work, less the calling one: 8 threads for 3 tasks start 2
    // more, and 0 or 1 threads start none.
    const unsigned extra = std::min<unsigned>(std::max(threads, 1u), static_cast<unsigned>(std::max(n, 1))) - 1;
    for (unsigned t = 0; t < extra; ++t) others.emplace_back(work);
    work();
    for (std::thread& t : others) t.join();
}

// One statistic's summary, outliers and what is missing: what each
// statistic reads of `r` is its own column (and `strokes` the ranked one).
// The outliers of `strokes` by the ranked column.
std::vector<Outlier> RankedStrokes(const StatisticsResult& r, const StatisticsOptions& options) {
    // Only the median and the mad are used, so a single bin will do.
    const StatSummary by = Summarize(r.strokesRanked, 1);
    return RankOutliersBy(r.values, Stat::Strokes, r.strokesRanked, by.median,
                          OutlierScale(r.strokesRanked, by.median, by.mad), options.outliers);
}

// `ranked`: the outliers of `strokes` are left to RankedStrokes.
void FinishStatistic(StatisticsResult& r, const StatisticsOptions& options, bool sawBoxes, Stat s, bool ranked) {
    // Writes only to place k of the summaries, outliers and reasons, which is what allows one call
    // for each statistic at the same time.
    const std::size_t k = static_cast<std::size_t>(StatIndex(s));
    const std::vector<double>& col = r.values.values[k];
    r.summaries[k] = Summarize(col, options.bins);
    const StatSummary& sum = r.summaries[k];
    if (s != Stat::Strokes || !ranked) r.outliers[k].clear();
    // Nothing to do: Finish stores these outliers after its threads have joined. Looking at
    // strokesRanked here would race with the task that is filling it.
    if (s == Stat::Strokes && ranked) {
    } else if (sum.count > 0 && s == Stat::Strokes && r.strokesRanked.size() == col.size()) {
        // Reached from FinishStatistics, where strokesRanked was filled before the threads
        // started. If its size does not fit the column, the ordinary ranking below is used.
        r.outliers[k] = RankedStrokes(r, options);
    } else if (sum.count > 0)
        r.outliers[k] = RankOutliers(r.values, s, sum.median, OutlierScale(col, sum.median, sum.mad), options.outliers);
    r.missing[k].clear();
    // The reason stays empty for a statistic that has values. The tests after it go from the
    // widest cause to the narrowest: without a model, it is not worth saying that there are no
    // boxes.
    if (sum.count > 0) return;
    const bool recognised = s == Stat::Label || s == Stat::Confidence;
    const bool needsModel = s == Stat::Strokes || recognised;
    if (needsModel && !options.judge)
        r.missing[k] = "no model";
    else if (recognised && !options.label)
        r.missing[k] = "not asked for";
    else if ((recognised || options.level == StatLevel::Character) && !sawBoxes)
        r.missing[k] = "no boxes";
    else
        r.missing[k] = "no sample has a value";
}

}  // namespace

// Hands out the result by moving it, so a builder is good for one Finish.
StatisticsResult StatisticsBuilder::Finish() {
    for (std::size_t c = 0; c < m_codes.size(); ++c)
        if (m_codes[c]) m_result.codes.push_back(static_cast<std::uint16_t>(c));
    m_result.counts.distinctCharacters = static_cast<std::int64_t>(m_result.codes.size());
    // The ranking of `strokes` against the writer's counts first, the
    // longest, beside every statistic's summary; `strokes`' outliers by it.
    const bool ranked = m_options.judge != nullptr;
    std::vector<Outlier> strokes;
    // Task 0 is the ranking and task k the statistic k - 1. The ranking writes only strokesRanked
    // and the local `strokes`; the columns are read by all tasks and changed by none.
    ForEachOnThreads(kStatCount + 1, m_options.threads, [&](int k) {
        if (k > 0) return FinishStatistic(m_result, m_options, m_sawBoxes, kAllStats[static_cast<std::size_t>(k - 1)], ranked);
        if (!ranked) return;
        m_result.strokesRanked = StrokesAgainstWriter(m_result.values, m_boxes, *m_options.judge, m_options.level);
        const std::vector<double>& col = m_result.values.values[static_cast<std::size_t>(StatIndex(Stat::Strokes))];
        if (std::any_of(col.begin(), col.end(), HasValue)) strokes = RankedStrokes(m_result, m_options);
    });
    // Stored once all threads have joined, so no task can be at work on the outliers any more.
    if (ranked) m_result.outliers[static_cast<std::size_t>(StatIndex(Stat::Strokes))] = std::move(strokes);
    m_boxes = {};
    return std::move(m_result);
}

// For results whose columns, and strokesRanked where wanted, are complete; it neither collects
// codes nor ranks against the writer.
void FinishStatistics(StatisticsResult& r, const StatisticsOptions& options, bool sawBoxes) {
    ForEachOnThreads(kStatCount, options.threads,
                     [&](int k) { FinishStatistic(r, options, sawBoxes, kAllStats[static_cast<std::size_t>(k)], false); });
}

// At collection level each result becomes one row made of its medians; otherwise all rows are
// strung together and summarised anew. Medians cannot be pooled from medians, so the second way
// needs the results' columns, not just their summaries.
StatisticsResult CombineStatistics(std::span<const StatisticsResult> results, const StatisticsOptions& options) {
    // One collection's samples pooled are its own: its summaries stand.
    if (results.size() == 1 && options.level != StatLevel::Collection) {
        StatisticsResult all = results[0];
        all.path.clear();
        all.opened = true;
        return all;
    }
    StatisticsResult all;
    all.opened = true;
    std::vector<bool> codes(65536, false);
    bool sawBoxes = false;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const StatisticsResult& r = results[i];
        all.counts.Add(r.counts);
        for (std::uint16_t c : r.codes) codes[c] = true;
        // The builder's own flag is not in the result, so the number of segmented words stands for
        // it.
        sawBoxes = sawBoxes || r.counts.segmented > 0;
        if (options.level == StatLevel::Collection) {
            std::array<double, kStatCount> a = NoValues();
            for (int k = 0; k < kStatCount; ++k) a[static_cast<std::size_t>(k)] = r.summaries[static_cast<std::size_t>(k)].median;
            // Here the sample's entry and number are the collection's place in `results`.
            Put(all.values, Sample{static_cast<std::int64_t>(i), static_cast<std::int32_t>(i), -1}, a);
            continue;
        }
        // Each collection was ranked against its own writer, and that ranking is kept. One without
        // it adds its plain column, so that strokesRanked stays as long as the pooled rows and
        // FinishStatistic accepts it.
        const std::vector<double>& ranked =
            r.strokesRanked.size() == r.values.Size() ? r.strokesRanked : r.values.values[StatIndex(Stat::Strokes)];
        all.strokesRanked.insert(all.strokesRanked.end(), ranked.begin(), ranked.end());
        all.values.samples.insert(all.values.samples.end(), r.values.samples.begin(), r.values.samples.end());
        for (int k = 0; k < kStatCount; ++k) {
            auto& to = all.values.values[static_cast<std::size_t>(k)];
            const auto& from = r.values.values[static_cast<std::size_t>(k)];
            to.insert(to.end(), from.begin(), from.end());
        }
    }
    for (std::size_t c = 0; c < codes.size(); ++c)
        if (codes[c]) all.codes.push_back(static_cast<std::uint16_t>(c));
    all.counts.distinctCharacters = static_cast<std::int64_t>(all.codes.size());
    FinishStatistics(all, options, sawBoxes);
    return all;
}

// Spares the copy of all columns for a single collection. Otherwise the results are only read and
// stay with the caller.
StatisticsResult CombineStatistics(std::vector<StatisticsResult>&& results, const StatisticsOptions& options) {
    if (results.size() == 1 && options.level != StatLevel::Collection) {
        StatisticsResult all = std::move(results[0]);
        results.clear();
        all.path.clear();
        all.opened = true;
        return all;
    }
    return CombineStatistics(std::span<const StatisticsResult>(results), options);
}

RunEnd ComputeStatistics(const StatisticsRun& run) {
    const bool label = run.options.judge && run.options.label;
    // Slices hold at most 1024 entries. Plain measuring gets a thread only for each 2048 entries,
    // so 5000 entries use no more than 2; with the recogniser at work a single entry is enough for
    // one.
    const CollectionPlan plan = PlanCollections(run.indexFiles, run.jobs, 1024, label ? 1 : 2048);
    // Holds the collection being joined. It is touched only by begin, take and end, which all run
    // on the calling thread in order, so it needs no lock.
    std::optional<StatisticsBuilder> builder;
    StatisticsOptions finish = run.options;
    // The threads that finish a collection are as many as the plan settled on, not the number
    // asked for in run.jobs.
    finish.threads = plan.threads;
    CollectionRun<SliceStatistics> r;
    // Runs on several threads at once: it reads the plan and the options, which do not change
    // during the run, and writes only to its own `out`.
    r.work = [&](const Slice& s, SliceStatistics& out) {
        return MeasureSlice(plan.collections[s.collection].shape, s, run.options, out);
    };
    r.begin = [&](std::size_t c) -> Failure {
        const CollectionPlan::Collection& col = plan.collections[c];
        // -1 entries mark an index that could not be opened; the collection still gets a result,
        // with `opened` false.
        builder.emplace(col.index, col.entries >= 0, finish);
        return std::nullopt;
    };
    r.take = [&](const Slice&, SliceStatistics&& s) -> Failure {
        builder->Add(std::move(s));
        return std::nullopt;
    };
    r.end = [&](std::size_t) -> Failure {
        // Finish empties the builder's result, so the builder is dropped at once and begin makes a
        // new one for the next collection. The memory of one collection is thus handed on before
        // the next is gathered.
        StatisticsResult result = builder->Finish();
        builder.reset();
        return run.each ? run.each(std::move(result)) : Failure{};
    };
    r.stop = run.stop;
    r.progress = run.progress;
    return RunCollections(plan, r);
}

}  // namespace virko
