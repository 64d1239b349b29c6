/*
 * Turns the bytes of a .pot file into words in two steps the caller runs in order:
 * ChoosePotTagOrder tallies the tags and settles which byte leads, and that order is then passed
 * to ReadPot or ReadPotSamples. ReadPotSamples is the one parser; it checks a sample's size, tag,
 * strokes and end before handing the word on, and ReadPot only collects what it hands out. Both
 * stop at the first damaged sample.
 */
#include "PotReader.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "formats/BoxOfStrokes.h"
#include "formats/GbkCodec.h"

namespace virko {

namespace {

// The pace of the marks, as for InkML without times: .pot has no times.
constexpr std::uint32_t kPacedDelayMs = 10;
constexpr std::size_t kHeaderBytes = 2 + 4 + 2;  // size, tag, stroke count

// The sign bits of four little-endian 16-bit numbers, as eight bytes read into one word.
constexpr std::uint64_t kSignBits = [] {
    // The high byte of a little-endian number lies second, so the bits stand in the odd bytes. The
    // shift puts them where a memcpy into the word would: 0x8000800080008000 on a little-endian
    // host, 0x0080008000800080 on a big-endian one.
    const unsigned char bytes[8] = {0, 0x80, 0, 0x80, 0, 0x80, 0, 0x80};
    std::uint64_t v = 0;
    for (int k = 0; k < 8; ++k)
        v |= std::uint64_t{bytes[k]} << (std::endian::native == std::endian::little ? 8 * k : 8 * (7 - k));
    return v;
}();

std::uint16_t U16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::int16_t I16(const unsigned char* p) { return static_cast<std::int16_t>(U16(p)); }

// The lead byte ends up high in either order: A1 B0 read trail first and B0 A1 read lead first are
// both 0xB0A1.
std::uint16_t CodeOf(const unsigned char* tag, PotTagOrder order) {
    return order == PotTagOrder::TrailFirst ? static_cast<std::uint16_t>(tag[1] << 8 | tag[0])
                                            : static_cast<std::uint16_t>(tag[0] << 8 | tag[1]);
}

// A two-byte GBK code, lead byte high.
bool IsGbkCode(std::uint16_t code) {
    const int lead = code >> 8, trail = code & 0xFF;
    return lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
}
bool IsCharacter(std::uint16_t code) {
    const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    return IsGbkCode(code) && GbkCodec::IsValid(std::string_view(bytes, 2));
}
// The hanzi of GB 2312, where nearly every sample of the field's sets lies.
bool IsGb2312Hanzi(std::uint16_t code) {
    const int lead = code >> 8, trail = code & 0xFF;
    return lead >= 0xB0 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE;
}

std::string At(std::size_t sample, std::size_t offset) {
    return "sample " + std::to_string(sample) + " (byte " + std::to_string(offset) + ")";
}

}  // namespace

// An order under which even one tag falls outside the GBK ranges is out. When both stay in, the
// later tests run in turn, each settling the matter only if its two counts differ, and trail byte
// first wins a full tie.
std::optional<PotTagOrder> ChoosePotTagOrder(std::string_view bytes, const std::set<std::uint16_t>* known,
                                             std::string& why) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    // Entry 0 counts for trail byte first and entry 1 for lead byte first, as in `orders`. The
    // counts are of samples, not of distinct tags, so they compare with `samples`.
    struct Score {
        std::size_t gbk = 0, known = 0, characters = 0, hanzi = 0;
    } score[2];
    const PotTagOrder orders[2] = {PotTagOrder::TrailFirst, PotTagOrder::LeadFirst};
    std::size_t samples = 0;
    // Every sample as far as the sizes lead; where they stop ReadPot says. Its
    // tag only counted here, each tag then scored once for all its samples.
    std::vector<std::uint32_t> ofTag(0x10000, 0);  // by the tag's two bytes, the first low
    for (std::size_t at = 0; at + kHeaderBytes <= bytes.size();) {
        const std::uint16_t size = U16(p + at);
        ++samples;
        ++ofTag[U16(p + at + 2)];
        // A size of 0 would hold the loop at the same place for ever. The sample is counted before
        // the stop, so its tag still takes part in the choice.
        if (size < kHeaderBytes) break;
        at += size;
    }
    for (std::size_t t = 0; t < ofTag.size(); ++t) {
        const std::size_t n = ofTag[t];
        if (n == 0) continue;
        const unsigned char tag[2] = {static_cast<unsigned char>(t & 0xFF), static_cast<unsigned char>(t >> 8)};
        for (int o = 0; o < 2; ++o) {
            const std::uint16_t code = CodeOf(tag, orders[o]);
            // Each test is 0 or 1, so the product adds all n samples of the tag or none. Without a
            // list, `known` stays 0 for both orders.
            score[o].gbk += n * IsGbkCode(code);
            score[o].known += n * (known && known->count(code));
            score[o].characters += n * IsCharacter(code);
            score[o].hanzi += n * IsGb2312Hanzi(code);
        }
    }
    const auto said = [&](const char* what, std::size_t Score::*field) {
        return std::string(what) + ": " + std::to_string(score[0].*field) + " of " + std::to_string(samples) +
               " trail byte first, " + std::to_string(score[1].*field) + " lead byte first";
    };
    if (samples == 0) {
        why = "no sample to tell the order of the tags by; trail byte first taken";
        return PotTagOrder::TrailFirst;
    }
    bool fits[2] = {score[0].gbk == samples, score[1].gbk == samples};
    if (!fits[0] && !fits[1]) {
        why = "the tags are GBK codes in neither order (" + said("GBK codes", &Score::gbk) + ")";
        return std::nullopt;
    }
    auto pick = [&](int o, const std::string& because) {
        why = std::string(o == 0 ? "trail byte first" : "lead byte first") + ", " + because;
        return orders[o];
    };
    // The bytes C4 40, for one, settle it: lead byte first they give 0xC440, but trail byte first
    // 0x40C4, whose lead is below 0x81.
    if (fits[0] != fits[1]) return pick(fits[0] ? 0 : 1, "the only order in which every tag is a GBK code");
    // Both orders give GBK codes: the one whose codes are characters of the
    // sample words, then characters at all, then hanzi of GB 2312.
    if (known && score[0].known != score[1].known)
        return pick(score[0].known > score[1].known ? 0 : 1, "by the sample words (" + said("in the list", &Score::known) + ")");
    if (score[0].characters != score[1].characters)
        return pick(score[0].characters > score[1].characters ? 0 : 1,
                    "by the codes that are characters (" + said("characters", &Score::characters) + ")");
    // The bytes A3 B0 count here for trail byte first, as 0xB0A3, but not for lead byte first, as
    // 0xA3B0 has a lead below 0xB0.
    if (score[0].hanzi != score[1].hanzi)
        return pick(score[0].hanzi > score[1].hanzi ? 0 : 1,
                    "by the codes that are hanzi of GB 2312 (" + said("hanzi", &Score::hanzi) + ")");
    return pick(0, "as our export writes them: both orders read alike");
}

std::optional<std::string> ReadPot(std::string_view bytes, const std::string& source, PotTagOrder order,
                                   std::vector<ImportedWord>& out) {
    std::vector<ImportedWord> words;
    if (auto error = ReadPotSamples(bytes, source, order, [&](ImportedWord& w) {
            // A copy, because the reader fills this same word again for the next sample.
            words.push_back(w);
            return true;
        }))
        return error;
    out.insert(out.end(), std::make_move_iterator(words.begin()), std::make_move_iterator(words.end()));
    return std::nullopt;
}

// Walks the file by the samples' sizes, and inside each sample by units of four bytes: a point, a
// pen-up (-1, 0) or the end mark (-1, -1). The samples before a damaged one have been handed on by
// the time the error comes back, so a caller that wants all or nothing must hold them back, as
// ReadPot does.
std::optional<std::string> ReadPotSamples(std::string_view bytes, const std::string& source, PotTagOrder order,
                                          const std::function<bool(ImportedWord&)>& take) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    ImportedWord w;
    std::vector<std::vector<Point16>>& strokes = w.record.strokes;
    std::vector<std::vector<Point16>> spare;  // the strokes of earlier samples, their memory kept
    bool taking = true;
    std::size_t sample = 1;
    for (std::size_t at = 0; at < bytes.size(); ++sample) {
        const auto where = [&] { return source + ": " + At(sample, at) + ": "; };
        if (bytes.size() - at < kHeaderBytes)
            return where() + "the file ends inside the sample's header (" + std::to_string(bytes.size() - at) +
                   " of 8 bytes)";
        const std::size_t size = U16(p + at);
        const unsigned char* tag = p + at + 2;
        const std::size_t declared = U16(p + at + 6);
        // The least sample is the header and the end mark, 12 bytes. It has no strokes and gives a
        // word without points.
        if (size < kHeaderBytes + 4)
            return where() + "its size (" + std::to_string(size) + ") is less than a sample takes";
        // The reads below stop at `end`, and this test is what keeps `end` inside the buffer.
        if (size > bytes.size() - at)
            return where() + "its size (" + std::to_string(size) + ") runs past the end of the file (" +
                   std::to_string(bytes.size() - at) + " bytes left)";
        if (tag[2] != 0 || tag[3] != 0) return where() + "the last two bytes of its tag are not zero";
        const std::uint16_t code = CodeOf(tag, order);
        if (!IsGbkCode(code)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%04X", code);
            return where() + "its tag " + hex + " is no GBK code";
        }
        // `take` gets the word by reference and may change it, so these fields are set anew for
        // each sample. The source is assigned only where it differs, which saves copying the same
        // text.
        if (w.source != source) w.source = source;
        w.sample = sample;
        w.record.content.assign({static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code & 0xFF)});
        w.oswNumber.reset();
        w.state.reset();
        w.idxNumber.reset();
        w.pacedTimes = true;
        w.scaled = false;
        // Clearing a stroke keeps its memory, and the move carries that to `spare`, where
        // newStroke fetches it for a later stroke.
        for (std::vector<Point16>& s : strokes) {
            s.clear();
            spare.push_back(std::move(s));
        }
        strokes.clear();
        const auto newStroke = [&]() -> std::vector<Point16>& {
            if (spare.empty()) return strokes.emplace_back();
            strokes.push_back(std::move(spare.back()));
            spare.pop_back();
            return strokes.back();
        };
        const std::size_t end = at + size;
        // One stroke of two points makes a sample of 24 bytes: 8 of header, 8 of points, 4 of
        // pen-up and 4 of end mark.
        std::size_t q = at + kHeaderBytes;
        // Points into `strokes`, which may move its elements when it grows. newStroke is called
        // only while this is null, so the pointer stays good.
        std::vector<Point16>* open = nullptr;  // the stroke whose points come, until its pen-up
        bool closed = false;
        while (!closed) {
            // The points up to the next pen-up, found first and then taken at once.
            std::size_t run = q;
            // A sign bit in any of the eight numbers stops this loop before their block. The loop
            // below then goes on point by point up to the mark, and also takes the last points
            // when fewer than 16 bytes are left.
            for (std::uint64_t a, b; end - run >= 16; run += 16) {  // four points at a time first
                std::memcpy(&a, p + run, 8);
                std::memcpy(&b, p + run + 8, 8);
                if ((a | b) & kSignBits) break;
            }
            while (end - run >= 4 && I16(p + run) >= 0 && I16(p + run + 2) >= 0) run += 4;
            if (run > q) {
                if (!open) open = &newStroke();
                const std::size_t n = (run - q) / 4, had = open->size();
                open->resize(had + n);
                Point16* to = open->data() + had;
                if constexpr (std::endian::native == std::endian::little && sizeof(Point16) == 4)
                    std::memcpy(to, p + q, 4 * n);  // x, y as little-endian 16 bits: the points as they lie
                else
                    for (std::size_t j = 0; j < n; ++j) to[j] = Point16{U16(p + q + 4 * j), U16(p + q + 4 * j + 2)};
                q = run;
            }
            if (end - q < 4)
                return source + ": " + At(sample, at) + ": its strokes run past its size, at byte " + std::to_string(q);
            const std::int16_t x = I16(p + q), y = I16(p + q + 2);
            if (x == -1 && (y == 0 || y == -1)) {
                if (y == 0) {
                    // A pen-up with no points before it still makes a stroke, an empty one, so
                    // that the total can match the declared count.
                    if (!open) newStroke();
                    open = nullptr;
                } else {
                    if (open)
                        return source + ": " + At(sample, at) + ": the sample ends inside a stroke, at byte " +
                               std::to_string(q);
                    closed = true;
                }
            } else if (x < 0 || y < 0) {
                // Negative numbers are kept for the two marks, so (-1, 5) and (3, -1) are both
                // refused.
                return source + ": " + At(sample, at) + ": a point (" + std::to_string(x) + ", " + std::to_string(y) +
                       ") lies off the pad, at byte " + std::to_string(q);
            }
            q += 4;
        }
        if (q != end)
            return where() + "its size (" + std::to_string(size) + ") is not where its strokes end (" +
                   std::to_string(q - at) + " bytes)";
        if (strokes.size() != declared)
            return where() + "it says " + std::to_string(declared) + " strokes but holds " +
                   std::to_string(strokes.size());
        at = end;
        // `at` has already moved on, so a sample nobody wants is still checked in full but gets no
        // marks or box.
        if (!taking) continue;
        w.record.pointCount = w.record.CountPoints();
        // A mark at every point, at the pace; in blocks the compiler vectorises.
        const std::size_t points = w.record.pointCount;
        w.record.markPointIndex.resize(points);
        w.record.markDelayMs.resize(points);
        std::uint16_t* index = w.record.markPointIndex.data();
        std::uint32_t* delay = w.record.markDelayMs.data();
        constexpr std::size_t kBlock = 8;
        std::size_t j = 0;
        for (; j + kBlock <= points; j += kBlock)
            for (std::size_t i = 0; i < kBlock; ++i) {
                // The cast loses nothing: a size of at most 65535, less the header, a pen-up and
                // the end mark, leaves room for 16379 points.
                index[j + i] = static_cast<std::uint16_t>(j + i);
                delay[j + i] = kPacedDelayMs;
            }
        for (; j < points; ++j) index[j] = static_cast<std::uint16_t>(j), delay[j] = kPacedDelayMs;
        // The first mark has no point before it to wait for: three points get the delays 0, 10 and
        // 10.
        if (points) delay[0] = 0;
        if (!w.boxes) w.boxes.emplace();
        w.boxes->characters.resize(1);
        SgmCharacter& c = w.boxes->characters[0];
        c.index = 0;
        c.strokes.resize(strokes.size());
        for (std::size_t s = 0; s < strokes.size(); ++s) c.strokes[s] = static_cast<std::int32_t>(s);
        const CRect box = BoxOfStrokes(strokes, c.strokes);
        c.left = box.left, c.top = box.top, c.right = box.right, c.bottom = box.bottom;
        w.boxesFitted = true;
        taking = take(w);
    }
    return std::nullopt;
}

}  // namespace virko
