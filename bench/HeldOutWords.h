/*
 * Builds synthetic handwriting with a known answer. LoadPool reads stroke medians from JSON into a
 * GlyphPool of unit-box glyphs, and MakeWords draws glyphs from that pool by index, places them,
 * samples each median into integer points and records which stroke numbers belong to which
 * character. The pool's order and size therefore decide the words as much as the seed does. A
 * caller should look at the pool's error text before passing the pool on, since MakeWords does not
 * read it and needs at least one glyph to draw from.
 */
#pragma once
// Held-out words for measuring the proposed split: random characters (not
// the demo's dictionary words), written from the stroke data's medians with
// placements the demo never uses: overlapping cells, turned characters,
// characters of unequal size, all three at once, and a stroke written late
// (a character's last stroke written after the next character). Each word
// knows its true groups. The stroke data is $VIRKO_STROKES, else the folder
// scripts/setup.sh --demo installs.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "formats/CurrentWord.h"
#include "formats/GbkCodec.h"
#include "recognition/CRecognizer.h"
#include "CollectionBuilder.h"

namespace virko::bench {

// The numeric value of a kind goes into the seed in MakeWords, so reordering these or inserting
// one before the end changes the words generated for the kinds that move.
enum class WordKind { SideBySide, Overlapping, Turned, Unequal, Hard, LateStroke };

inline const char* KindName(WordKind k) {
    switch (k) {
        case WordKind::SideBySide: return "side_by_side";
        case WordKind::Overlapping: return "overlapping";
        case WordKind::Turned: return "turned";
        case WordKind::Unequal: return "unequal";
        case WordKind::Hard: return "overlapping_turned_unequal";
        case WordKind::LateStroke: return "late_stroke";
    }
    return "";
}

// truth[k] belongs to the k-th two-byte character of gbk and holds indices into the strokes of
// word. The unique_ptr makes the struct move-only.
struct HeldOutWord {
    std::string gbk;
    std::unique_ptr<CurrentWord> word = std::make_unique<CurrentWord>();
    std::vector<std::vector<int>> truth;  // per character, its strokes (ascending)
};

using UnitStroke = std::vector<std::pair<double, double>>;  // unit box, y down
using Glyph = std::vector<UnitStroke>;

// gbk[i] and glyphs[i] describe the same character, so the two vectors must grow together. A
// non-empty error does not mean that they are empty.
struct GlyphPool {
    std::vector<std::string> gbk;
    std::vector<Glyph> glyphs;
    std::string error;
};

// An empty VIRKO_STROKES counts as unset. Without it, the package's data subfolder is preferred
// when it exists, else the package folder itself.
inline std::string StrokeFolder() {
    if (const char* env = std::getenv("VIRKO_STROKES"); env && *env) return env;
    const std::string base = std::string(VIRKO_SOURCE_DIR) + "/.cache/npm/node_modules/hanzi-writer-data";
    return QDir(QString::fromStdString(base + "/data")).exists() ? base + "/data" : base;
}

// Every character of the stroke folder the model knows, up to `limit`, in name order.
inline GlyphPool LoadPool(const CRecognizer& model, int limit = 3000) {
    GlyphPool pool;
    const QDir dir(QString::fromStdString(StrokeFolder()));
    QStringList names = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        if (static_cast<int>(pool.gbk.size()) >= limit) break;
        // Dropping the five characters of ".json" leaves the character itself. Names that are not
        // exactly one UTF-16 unit are skipped, which also leaves out characters stored as
        // surrogate pairs.
        const QString ch = name.chopped(5);
        if (ch.size() != 1) continue;
        std::string gbk;
        if (!GbkCodec::FromUtf8(ch.toStdString(), gbk) || gbk.size() != 2 || !model.Knows(gbk)) continue;
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QJsonArray medians = QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("medians")).toArray();
        Glyph g;
        for (const QJsonValue& sv : medians) {
            UnitStroke s;
            for (const QJsonValue& pv : sv.toArray()) {
                const QJsonArray p = pv.toArray();
                // The source's y axis points up with its top at 900, so it is flipped and scaled
                // by 1024: y = 900 becomes 0, y = -124 becomes 1, and x = 512 becomes 0.5. Values
                // outside the box are clamped to its edge.
                if (p.size() >= 2)
                    s.push_back({std::clamp(p[0].toDouble() / 1024.0, 0.0, 1.0),
                                 std::clamp((900.0 - p[1].toDouble()) / 1024.0, 0.0, 1.0)});
            }
            // Strokes without a usable point are dropped here because MakeWords reads median[0]
            // unchecked.
            if (!s.empty()) g.push_back(std::move(s));
        }
        if (g.empty() || g.size() > 30) continue;
        pool.gbk.push_back(gbk);
        pool.glyphs.push_back(std::move(g));
    }
    if (pool.gbk.size() < 100) pool.error = "too few characters with stroke data in " + StrokeFolder() +
                                            " (scripts/setup.sh --demo installs them, or set VIRKO_STROKES)";
    return pool;
}

// `count` words of the kind, the same ones for the same seed.
inline std::vector<HeldOutWord> MakeWords(const GlyphPool& pool, WordKind kind, int count, unsigned seed) {
    // Kinds are numbered 0 to 5, far below 7919, so each kind gets its own sequence for a given
    // seed: seed 1 starts side_by_side at 7919 and late_stroke at 7924.
    std::mt19937 rng(seed * 7919u + static_cast<unsigned>(kind));
    auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kCell = 150, kStep = 3;
    std::vector<HeldOutWord> out;
    while (static_cast<int>(out.size()) < count) {
        const int n = 2 + pick(3);
        std::vector<int> chars;
        for (int k = 0; k < n; ++k) chars.push_back(pick(static_cast<int>(pool.gbk.size())));
        HeldOutWord w;
        std::vector<std::vector<Point16>> strokes;
        std::vector<std::vector<int>> groups(static_cast<std::size_t>(n));
        std::vector<std::pair<int, std::vector<Point16>>> written;  // (character, points) in writing order
        double x = 20;
        double previousSize = kCell;
        for (int k = 0; k < n; ++k) {
            w.gbk += pool.gbk[static_cast<std::size_t>(chars[static_cast<std::size_t>(k)])];
            const bool overlap = kind == WordKind::Overlapping || kind == WordKind::Hard;
            const bool turn = kind == WordKind::Turned || kind == WordKind::Hard;
            const bool unequal = kind == WordKind::Unequal || kind == WordKind::Hard;
            const double size = unequal ? kCell * uniform(0.55, 1.3) : kCell * uniform(0.95, 1.05);
            const double advance = overlap ? uniform(0.55, 0.8) : uniform(0.95, 1.1);
            // x is the cell's left edge. With two cells of 150 and an advance of 0.6 it moves by
            // 90, so the cells overlap by 60; an advance of 1 would make them just touch.
            if (k > 0) x += advance * 0.5 * (previousSize + size);
            previousSize = size;
            const double angle = turn ? (pick(2) ? 1 : -1) * uniform(8, 20) * kPi / 180 : 0;
            const double top = 40 + kCell * 1.3 - size + uniform(-0.08, 0.08) * kCell;  // bottoms roughly aligned
            const double cx = x + 0.5 * size, cy = top + 0.5 * size;
            for (const UnitStroke& median : pool.glyphs[static_cast<std::size_t>(chars[static_cast<std::size_t>(k)])]) {
                std::vector<Point16> points;
                // Scales a unit point to the cell, turns it about the cell's centre and rounds it.
                // Negative coordinates become 0 before the unsigned cast, and a point equal to the
                // one before it is dropped.
                auto put = [&](double ux, double uy) {
                    const double dx = (ux - 0.5) * size, dy = (uy - 0.5) * size;
                    const double px = cx + dx * std::cos(angle) - dy * std::sin(angle);
                    const double py = cy + dx * std::sin(angle) + dy * std::cos(angle);
                    const Point16 p{static_cast<std::uint16_t>(std::lround(std::max(0.0, px))),
                                    static_cast<std::uint16_t>(std::lround(std::max(0.0, py)))};
                    if (points.empty() || points.back().x != p.x || points.back().y != p.y) points.push_back(p);
                };
                put(median[0].first, median[0].second);
                for (std::size_t i = 1; i < median.size(); ++i) {
                    const auto [ax, ay] = median[i - 1];
                    const auto [bx, by] = median[i];
                    // Aims at points about kStep apart: a segment of 0.21 at size 150 is 31.5 long
                    // and gets 10 parts of 3.15. The minimum of one part makes even a tiny segment
                    // reach its end.
                    const int parts = std::max(1, static_cast<int>(std::hypot(bx - ax, by - ay) * size / kStep));
                    for (int j = 1; j <= parts; ++j) {
                        const double t = static_cast<double>(j) / parts;
                        put(ax + t * (bx - ax), ay + t * (by - ay));
                    }
                }
                points.resize(std::min<std::size_t>(points.size(), kMaxStrokePoints));
                written.emplace_back(k, std::move(points));
            }
        }
        if (kind == WordKind::LateStroke) {
            // Character k's last stroke, written after all of character k + 1.
            std::vector<int> late;
            for (int k = 0; k + 1 < n; ++k)
                if (pool.glyphs[static_cast<std::size_t>(chars[static_cast<std::size_t>(k)])].size() >= 2) late.push_back(k);
            // No character before the last one has two strokes, so none could give one up and
            // still start before its neighbour; the whole word is drawn again.
            if (late.empty()) continue;
            const int k = late[static_cast<std::size_t>(pick(static_cast<int>(late.size())))];
            std::size_t lastOfK = 0, lastOfNext = 0;
            for (std::size_t i = 0; i < written.size(); ++i) {
                if (written[i].first == k) lastOfK = i;
                if (written[i].first == k + 1) lastOfNext = i;
            }
            auto stroke = written[lastOfK];
            // Erasing shifts the next character's last stroke down to lastOfNext - 1, so inserting
            // at lastOfNext lands directly behind it.
            written.erase(written.begin() + static_cast<std::ptrdiff_t>(lastOfK));
            written.insert(written.begin() + static_cast<std::ptrdiff_t>(lastOfNext), std::move(stroke));
        }
        // An oversized word is drawn again rather than cut, which keeps the truth complete.
        if (static_cast<int>(written.size()) > kMaxStrokes) continue;
        // Strokes are numbered in final writing order, so each group comes out ascending. Two
        // characters of two strokes with the first one's last stroke late are written 0, 1, 1, 0
        // and give {0, 3} and {1, 2}.
        for (std::size_t i = 0; i < written.size(); ++i) {
            groups[static_cast<std::size_t>(written[i].first)].push_back(static_cast<int>(i));
            strokes.push_back(std::move(written[i].second));
        }
        test::FillWord(*w.word, strokes);
        w.truth = std::move(groups);
        out.push_back(std::move(w));
    }
    return out;
}

}  // namespace virko::bench
