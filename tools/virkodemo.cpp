// virkodemo: writes a demo folder (a sample-words list and several collections)
// whose ink is built from real character stroke medians and timed the way the
// writing pad times its samples, so that a new user sees believable words.
//
//   virkodemo --out DIR --strokes DIR --words DICT [--seed N]

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "collection/Collection.h"
#include "collection/CollectionWriter.h"
#include "formats/BoxOfStrokes.h"
#include "formats/CurrentWord.h"
#include "formats/DatFile.h"
#include "formats/GbkCodec.h"
#include "formats/SgmFile.h"
#include "formats/WordRecord.h"

using namespace virko;

namespace {

constexpr std::uint32_t kDefaultSeed = 20080808;
constexpr int kSampleWordLines = 9000;   // enough that OSW numbers 0..8888 exist
constexpr int kMinChars = 2;
constexpr int kMaxChars = 4;
constexpr qint64 kMaxGlyphFileBytes = 1 << 20;

// The stroke data's em box: x 0..1024, y up from -124 to 900.
constexpr double kEm = 1024.0;
constexpr double kEmTop = 900.0;

// Where the word goes on the static view; its text and caption are drawn from y = 300 down.
constexpr double kWordLeft = 16.0;
constexpr double kWordTop = 40.0;
constexpr double kWordWidth = 350.0;  // the static pane is 400 pixels wide: keep the whole word on it
constexpr double kWordHeight = 200.0;  // with the placement jitter the ink stays above y = 270

// Pen timing: about 100 points a second while the pen is down.
constexpr int kPointDelayMin = 8, kPointDelayMax = 12;           // ms between points of a stroke
constexpr int kPenUpMin = 150, kPenUpMax = 350;                  // ms before a stroke
constexpr int kNextCharMin = 80, kNextCharMax = 250;             // extra ms before a character's first stroke

const char kUsage[] =
    "usage: virkodemo --out DIR --strokes DIR --words DICT [--seed N]\n"
    "  --out DIR      folder to write the demo collections into (created if missing)\n"
    "  --strokes DIR  folder of per-character stroke files (one JSON file per character)\n"
    "  --words DICT   word list, one \"word frequency tag\" line each, UTF-8\n"
    "  --seed N       random seed (default 20080808)\n";

int Usage(const std::string& why) {
    std::fprintf(stderr, "virkodemo: %s\n%s", why.c_str(), kUsage);
    return 2;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "virkodemo: %s\n", message.c_str());
    return 1;
}

std::string Str(const QString& s) { return s.toLocal8Bit().toStdString(); }

using Point = std::array<double, 2>;

// One character's stroke medians, in a unit box with y pointing down.
struct Glyph {
    std::vector<std::vector<Point>> strokes;
};

// Loads a character's file the first time it is asked for; a missing or damaged
// file makes the character unusable.
class GlyphStore {
public:
    explicit GlyphStore(QString dir) : m_dir(std::move(dir)) {}

    const Glyph* Find(const std::string& utf8) {
        auto it = m_cache.find(utf8);
        if (it == m_cache.end()) it = m_cache.emplace(utf8, Load(utf8)).first;
        return it->second ? &*it->second : nullptr;
    }
    int Broken() const { return m_broken; }

private:
    std::optional<Glyph> Load(const std::string& utf8) {
        QFile f(m_dir + QLatin1Char('/') + QString::fromUtf8(utf8) + QStringLiteral(".json"));
        if (!f.exists()) return std::nullopt;
        std::optional<Glyph> g;
        if (f.open(QIODevice::ReadOnly) && f.size() <= kMaxGlyphFileBytes) g = Parse(f.readAll());
        if (!g) ++m_broken;
        return g;
    }

    static std::optional<Glyph> Parse(const QByteArray& bytes) {
        QJsonParseError err;
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
        if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
        const QJsonValue medians = doc.object().value(QStringLiteral("medians"));
        if (!medians.isArray() || medians.toArray().isEmpty() ||
            medians.toArray().size() > kMaxStrokes)
            return std::nullopt;
        Glyph g;
        for (const QJsonValue& sv : medians.toArray()) {
            if (!sv.isArray() || sv.toArray().isEmpty()) return std::nullopt;
            std::vector<Point> stroke;
            for (const QJsonValue& pv : sv.toArray()) {
                const QJsonArray p = pv.toArray();
                if (!pv.isArray() || p.size() < 2 || !p[0].isDouble() || !p[1].isDouble()) return std::nullopt;
                const double x = p[0].toDouble(), y = p[1].toDouble();
                if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
                stroke.push_back({std::clamp(x / kEm, 0.0, 1.0), std::clamp((kEmTop - y) / kEm, 0.0, 1.0)});
            }
            g.strokes.push_back(std::move(stroke));
        }
        return g;
    }

    QString m_dir;
    std::unordered_map<std::string, std::optional<Glyph>> m_cache;
    int m_broken = 0;
};

struct DemoWord {
    std::vector<std::uint8_t> gbk;
    std::vector<const Glyph*> glyphs;
};

struct Candidate {
    long long frequency;
    std::string utf8;
};

// The usable words of the list, most frequent first: 2 to 4 characters, each a
// two-byte GBK character with stroke data; every text once.
std::vector<DemoWord> ChooseWords(const QByteArray& dict, GlyphStore& glyphs, int wanted) {
    std::vector<Candidate> candidates;
    for (const QByteArray& rawLine : dict.split('\n')) {
        const std::string_view line(rawLine.constData(), static_cast<std::size_t>(rawLine.size()));
        const auto wordEnd = line.find_first_of(" \t\r");
        if (wordEnd == std::string_view::npos || wordEnd == 0) continue;
        const auto freqStart = line.find_first_not_of(" \t", wordEnd);
        if (freqStart == std::string_view::npos) continue;
        long long freq = 0;
        const char* end = line.data() + line.size();
        const auto [ptr, ec] = std::from_chars(line.data() + freqStart, end, freq);
        if (ec != std::errc() || (ptr != end && *ptr != ' ' && *ptr != '\t' && *ptr != '\r')) continue;
        candidates.push_back({freq, std::string(line.substr(0, wordEnd))});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.frequency > b.frequency; });

    std::vector<DemoWord> words;
    std::unordered_set<std::string> seen;
    for (const Candidate& c : candidates) {
        if (static_cast<int>(words.size()) >= wanted) break;
        const QList<uint> codes = QString::fromUtf8(c.utf8).toUcs4();
        if (codes.size() < kMinChars || codes.size() > kMaxChars) continue;
        DemoWord w;
        std::size_t strokes = 0;
        bool ok = true;
        for (uint code : codes) {
            const char32_t cp = code;
            const std::string ch = QString::fromUcs4(&cp, 1).toUtf8().toStdString();
            std::string gbk;
            if (!GbkCodec::FromUtf8(ch, gbk) || gbk.size() != 2 || static_cast<std::uint8_t>(gbk[0]) < 0x81) {
                ok = false;
                break;
            }
            const Glyph* g = glyphs.Find(ch);
            if (!g) {
                ok = false;
                break;
            }
            w.gbk.insert(w.gbk.end(), gbk.begin(), gbk.end());
            w.glyphs.push_back(g);
            strokes += g->strokes.size();
        }
        if (!ok || strokes > static_cast<std::size_t>(kMaxStrokes) ||
            w.gbk.size() > static_cast<std::size_t>(kMaxContentBytes))
            continue;
        if (!seen.insert(std::string(w.gbk.begin(), w.gbk.end())).second) continue;
        words.push_back(std::move(w));
    }
    return words;
}

// A word's ink with the character each stroke belongs to.
struct Ink {
    WordRecord record;
    std::vector<std::vector<std::int32_t>> charStrokes;
};

double Uniform(std::mt19937& rng, double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}
int UniformInt(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// Position along a stroke at time fraction t: a pen that starts and ends slower.
double Progress(double t) {
    const double smooth = t * t * t * (10.0 + t * (-15.0 + 6.0 * t));
    return 0.5 * t + 0.5 * smooth;
}

// Resamples a polyline at pad rate; the delays of the points after the first are added to `delays`.
std::vector<Point16> Resample(const std::vector<Point>& line, double speed, std::mt19937& rng,
                              std::vector<std::uint32_t>& delays) {
    std::vector<double> along{0.0};
    for (std::size_t i = 1; i < line.size(); ++i)
        along.push_back(along.back() + std::hypot(line[i][0] - line[i - 1][0], line[i][1] - line[i - 1][1]));
    const double length = along.back();
    // Long strokes are written faster rather than with more points than a stroke can hold.
    const double maxSeconds = (kMaxStrokePoints - 1) * kPointDelayMin / 1000.0;
    const double seconds = std::clamp(length / speed, 0.03, maxSeconds);

    std::normal_distribution<double> wobble(0.0, 0.35);
    const double driftX = std::normal_distribution<double>(0.0, 0.8)(rng);
    const double driftY = std::normal_distribution<double>(0.0, 0.8)(rng);
    std::vector<Point16> out;
    double t = 0.0;
    std::size_t seg = 1;
    for (;;) {
        const double s = length * Progress(std::min(t / seconds, 1.0));
        while (seg + 1 < along.size() && along[seg] < s) ++seg;
        Point p = line[0];
        if (line.size() > 1) {
            const double span = along[seg] - along[seg - 1];
            const double f = span > 0 ? std::clamp((s - along[seg - 1]) / span, 0.0, 1.0) : 1.0;
            p = {line[seg - 1][0] + f * (line[seg][0] - line[seg - 1][0]),
                 line[seg - 1][1] + f * (line[seg][1] - line[seg - 1][1])};
        }
        const double x = std::clamp(p[0] + driftX + wobble(rng), 0.0, 65535.0);
        const double y = std::clamp(p[1] + driftY + wobble(rng), 0.0, 65535.0);
        out.push_back({static_cast<std::uint16_t>(std::lround(x)), static_cast<std::uint16_t>(std::lround(y))});
        if (t >= seconds || out.size() >= static_cast<std::size_t>(kMaxStrokePoints)) break;
        const int delay = UniformInt(rng, kPointDelayMin, kPointDelayMax);
        delays.push_back(static_cast<std::uint32_t>(delay));
        t = std::min(t + delay / 1000.0, seconds);
    }
    return out;
}

Ink MakeInk(const DemoWord& word, std::mt19937& rng) {
    const int n = static_cast<int>(word.glyphs.size());
    const double cell = std::min(kWordHeight, kWordWidth / n);
    const double left = kWordLeft + Uniform(rng, -6, 6);
    const double top = kWordTop + Uniform(rng, -6, 6);
    const double slant = Uniform(rng, -0.08, 0.08);
    double speed = Uniform(rng, 250, 420) * cell / kWordHeight;  // pixels per second

    for (;;) {
        Ink ink;
        ink.record.content = word.gbk;
        std::vector<std::uint32_t> delays;
        for (int c = 0; c < n; ++c) {
            const double size = cell * Uniform(rng, 0.86, 1.0);
            const double x0 = left + c * cell + (cell - size) / 2 + Uniform(rng, -0.04, 0.04) * cell;
            const double y0 = top + (cell - size) / 2 + Uniform(rng, -0.05, 0.05) * cell;
            std::vector<std::int32_t> strokesOfChar;
            for (const auto& median : word.glyphs[c]->strokes) {
                std::vector<Point> line;
                for (const Point& p : median) {
                    const double y = y0 + p[1] * size;
                    line.push_back({x0 + p[0] * size + slant * (y0 + size / 2 - y), y});
                }
                if (ink.record.strokes.empty()) {
                    delays.push_back(0);
                } else {
                    int penUp = UniformInt(rng, kPenUpMin, kPenUpMax);
                    if (strokesOfChar.empty()) penUp += UniformInt(rng, kNextCharMin, kNextCharMax);
                    delays.push_back(static_cast<std::uint32_t>(penUp));
                }
                strokesOfChar.push_back(static_cast<std::int32_t>(ink.record.strokes.size()));
                ink.record.strokes.push_back(Resample(line, speed * Uniform(rng, 0.85, 1.15), rng, delays));
            }
            ink.charStrokes.push_back(std::move(strokesOfChar));
        }
        const std::size_t points = delays.size();
        if (points > static_cast<std::size_t>(kMaxMarks)) {
            speed *= 1.5;  // too many points for the marks: write it again, faster
            continue;
        }
        ink.record.pointCount = static_cast<std::uint16_t>(points);
        ink.record.markDelayMs = std::move(delays);
        for (std::size_t k = 0; k < points; ++k) ink.record.markPointIndex.push_back(static_cast<std::uint16_t>(k));

        return ink;
    }
}

// Where a collection goes: its index and data files, and its segmentation files.
FileSet PathsOf(const QString& dir, const QString& idxName, const QString& datName) {
    FileSet set;
    const QString stem = idxName.left(idxName.size() - 4);
    set.idxPath = Str(QDir(dir).filePath(idxName));
    set.datPath = Str(QDir(dir).filePath(datName));
    set.sdxPath = Str(QDir(dir).filePath(stem + QStringLiteral(".SDX")));
    set.sgmPath = Str(QDir(dir).filePath(stem + QStringLiteral(".SGM")));
    return set;
}

std::string WriteError(const Error& e) {
    return "cannot write " + IoErrorText(e);
}

// Writes one collection of the words with these OSW numbers, and its
// segmentation (each character's box fitted to its strokes) when it has one.
// Returns the bytes written, or nothing after `error` has been set.
std::optional<std::int64_t> WriteCollection(const FileSet& set, const std::vector<DemoWord>& words,
                                            const std::vector<int>& oswNumbers, bool withSegmentation,
                                            std::mt19937& rng, std::string& error) {
    CollectionWriter writer;
    std::optional<Error> failure =
        writer.Create(set, {true, withSegmentation}, CollectionWriter::Existing::Replace);
    const auto word = std::make_unique<CurrentWord>();
    for (std::size_t i = 0; !failure && i < oswNumbers.size(); ++i) {
        const Ink ink = MakeInk(words[static_cast<std::size_t>(oswNumbers[i])], rng);
        const std::vector<std::uint8_t> rec = ink.record.Encode();
        SgmWord block;
        if (withSegmentation) {
            DatFile::DecodeRecord(rec.data(), rec.size(), 0, *word);
            block = BlockOfGroups(*word, ink.charStrokes);
        }
        failure = writer.AddWord(rec, oswNumbers[i], withSegmentation ? &block : nullptr);
    }
    if (!failure) failure = writer.Finish();
    if (failure) {
        error = WriteError(*failure);
        return std::nullopt;
    }
    return writer.BytesWritten();
}

// `count` lines of the sample-words list, each once while the list lasts.
std::vector<int> PickLines(int count, int lines, std::mt19937& rng) {
    std::vector<int> all(static_cast<std::size_t>(lines));
    for (int i = 0; i < lines; ++i) all[static_cast<std::size_t>(i)] = i;
    std::shuffle(all.begin(), all.end(), rng);
    std::vector<int> out;
    for (int i = 0; i < count; ++i) out.push_back(all[static_cast<std::size_t>(i % lines)]);
    return out;
}

// Writes `bytes` as the file `name` of `dir`, whole or not at all, through
// a temporary file that a stopped run's successor finds and removes.
bool WriteWholeFile(const QString& dir, const QString& name, const std::vector<std::uint8_t>& bytes,
                    std::string& error) {
    const std::string path = Str(QDir(dir).filePath(name));
    std::optional<Error> failure = RemoveTemporariesOf(path);
    if (!failure) failure = WriteNewFile(path, bytes.data(), bytes.size(), NewFile::Existing::Replace, true);
    if (failure) {
        error = WriteError(*failure);
        return false;
    }
    return true;
}

struct Options {
    QString out, strokes, words;
    std::uint32_t seed = kDefaultSeed;
};

// 0 on success, else the exit status after the message has been printed.
int ParseArgs(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (arg != "--out" && arg != "--strokes" && arg != "--words" && arg != "--seed")
            return Usage("unknown argument '" + arg + "'");
        if (i + 1 >= argc) return Usage(arg + " needs a value");
        const std::string value = argv[++i];
        if (arg == "--seed") {
            const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), o.seed);
            if (ec != std::errc() || ptr != value.data() + value.size())
                return Usage("--seed needs a number from 0 to 4294967295, not '" + value + "'");
            continue;
        }
        QString& target = arg == "--out" ? o.out : arg == "--strokes" ? o.strokes : o.words;
        target = QString::fromLocal8Bit(value.c_str());
        if (target.isEmpty()) return Usage(arg + " needs a non-empty value");
    }
    if (o.out.isEmpty()) return Usage("--out is missing");
    if (o.strokes.isEmpty()) return Usage("--strokes is missing");
    if (o.words.isEmpty()) return Usage("--words is missing");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    if (const int status = ParseArgs(argc, argv, opt)) return status;

    const QFileInfo strokesDir(opt.strokes);
    if (!strokesDir.isDir() || !strokesDir.isReadable())
        return Fail("stroke data folder " + Str(opt.strokes) + " is missing or unreadable");
    QFile dictFile(opt.words);
    if (!dictFile.open(QIODevice::ReadOnly))
        return Fail("cannot read the word list " + Str(opt.words) + ": " + Str(dictFile.errorString()));
    const QByteArray dict = dictFile.readAll();
    if (dictFile.error() != QFileDevice::NoError)
        return Fail("cannot read the word list " + Str(opt.words) + ": " + Str(dictFile.errorString()));

    GlyphStore glyphs(strokesDir.absoluteFilePath());
    const std::vector<DemoWord> words = ChooseWords(dict, glyphs, kSampleWordLines);
    if (words.empty())
        return Fail("no word of " + Str(opt.words) + " has 2 to 4 GBK characters that all have stroke data in " +
                    Str(opt.strokes));
    const int lines = static_cast<int>(words.size());

    if (!QDir().mkpath(opt.out)) return Fail("cannot create the folder " + Str(opt.out));

    std::vector<std::uint8_t> osw;
    for (const DemoWord& w : words) {
        osw.insert(osw.end(), w.gbk.begin(), w.gbk.end());
        osw.push_back('\r');
        osw.push_back('\n');
    }

    // Each collection has its own stream, so that changing one leaves the others' ink alone.
    auto rngFor = [&](std::uint32_t k) {
        std::seed_seq seq{opt.seed, k};
        return std::mt19937(seq);
    };
    struct Plan {
        QString idx, dat;
        int count;
        bool segmentation;
    };
    std::vector<Plan> plans = {
        {QStringLiteral("WordOffset.IDX"), QStringLiteral("Sample.DAT"), 200, false},
        {QStringLiteral("DemoWord.IDX"), QStringLiteral("DemoWord.DAT"), 50, false},
        {QStringLiteral("CompleteWord.IDX"), QStringLiteral("CompleteWord.DAT"), kSegmentationComplete, true},
    };
    for (int n = 0; n < 4; ++n) {
        const QString base = QString::asprintf("Set%05d", n);
        plans.push_back({base + QStringLiteral(".IDX"), base + QStringLiteral(".DAT"), 100, false});
    }

    long long written = 0;
    std::string error;
    for (std::size_t p = 0; p < plans.size(); ++p) {
        const Plan& plan = plans[p];
        std::mt19937 rng = rngFor(static_cast<std::uint32_t>(p));
        std::vector<int> oswNumbers;
        if (plan.segmentation) {
            // Word k of the complete set is line k (or repeats a short list), so every OSW number stays <= 8888.
            for (int k = 0; k < plan.count; ++k) oswNumbers.push_back(k % lines);
        } else {
            oswNumbers = PickLines(plan.count, lines, rng);
        }
        const auto bytes =
            WriteCollection(PathsOf(opt.out, plan.idx, plan.dat), words, oswNumbers, plan.segmentation, rng, error);
        if (!bytes) return Fail(error);
        written += *bytes;
    }
    // A set that is ready for recording starts with an empty segmentation.
    CollectionWriter empty;
    std::optional<Error> failure = empty.Create(PathsOf(opt.out, QStringLiteral("DemoWord.IDX"), {}), {false, true},
                                                  CollectionWriter::Existing::Replace);
    if (!failure) failure = empty.Finish();
    if (failure) return Fail(WriteError(*failure));
    written += empty.BytesWritten();
    // Last, so that a folder with the list is a complete demo.
    if (!WriteWholeFile(opt.out, QStringLiteral("VIRKO2008-SampleWords.OSW"), osw, error)) return Fail(error);
    written += static_cast<long long>(osw.size());

    std::printf("virkodemo: %d sample words, %zu collections, %lld bytes in %s\n", lines, plans.size(),
                written, Str(QDir(opt.out).absolutePath()).c_str());
    if (lines <= kSegmentationComplete)
        std::printf("virkodemo: only %d usable words: the complete set repeats them\n", lines);
    if (glyphs.Broken() > 0)
        std::printf("virkodemo: %d damaged stroke files skipped\n", glyphs.Broken());
    return 0;
}
