// virkotool: reads collections without a display. info, dump and find print
// what the application would show, as JSON, and write nothing; validate
// checks whole collections; export writes their samples into a folder of
// its own, and import makes a new collection of such samples; recover undoes
// a change that stopped half way.

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Commands.h"
#include "TextTable.h"
#include "ToolSupport.h"
#include "collection/Change.h"
#include "collection/Collection.h"
#include "collection/FileSet.h"
#include "collection/Search.h"
#include "collection/Texts.h"
#include "formats/GbkCodec.h"
#include "formats/IdxFile.h"

using namespace virko;
using virko::tool::DocumentPath;
using virko::tool::ExportOptions;
using virko::tool::ImportOptions;
using virko::tool::JsonString;
using virko::tool::SegmentOptions;
using virko::tool::StatsOptions;
using virko::tool::ValidateOptions;

namespace {

// Refusals go to standard output as one JSON object, so whoever reads these commands gets JSON
// either way. The fixed result 1 lets a caller write "return PrintError(...)" as its last step.
int PrintError(const std::string& message) {
    std::printf("{\"error\": %s}\n", JsonString(message).c_str());
    return 1;
}

// A state other than the two named cases falls into the default and is printed as "none".
const char* StateName(SegmentationState s) {
    switch (s) {
        case SegmentationState::Recording: return "recording";
        case SegmentationState::Complete: return "complete";
        default: return "none";
    }
}

// A set opened as the application opens a chosen index file, but
// read-only: it creates, writes and locks nothing, and asks nothing.
struct ReadOnlySet {
    Collection collection;
    // Filled even when Open returns an error, although the commands here print only the error in
    // that case.
    std::vector<Error> warnings;  // what the open had to say
    // Returns nothing on success. The steps run in order: the path is turned into the index path,
    // the name is checked, and only then are the companion files derived and opened. A refused
    // name therefore touches no file of the collection.
    std::optional<Error> Open(const std::string& path) {
        const std::string index = DocumentPath(path);
        if (auto refusal = IndexNameRefusal(index)) return refusal;
        OpenOutcome opened = collection.Open({DeriveFileSet(index), OpenMode::ReadOnly, false});
        // The warnings are moved out before the error is returned, because `opened` ends with this
        // function.
        warnings = std::move(opened.warnings);
        return opened.error;
    }
};

// ", \"warnings\": [...]" for what the open had to say, or nothing.
std::string Warnings(const ReadOnlySet& set) {
    // The result carries its own leading comma, so it must be placed directly after a finished
    // field and before the closing brace. Without warnings the field is left out altogether
    // instead of being printed as an empty array.
    if (set.warnings.empty()) return {};
    std::string out = ", \"warnings\": [";
    // JsonString supplies the quotes, and the separator is skipped for the first item: two
    // warnings a and b give , "warnings": ["a", "b"].
    for (std::size_t k = 0; k < set.warnings.size(); ++k) out += (k ? ", " : "") + JsonString(set.warnings[k].text);
    return out + "]";
}

// Reads no word: the numbers come from the opened collection, and only the deleted count needs a
// pass over the entries.
int Info(const std::string& indexPath) {
    ReadOnlySet set;
    if (auto error = set.Open(indexPath)) return PrintError(error->text);
    const Collection& c = set.collection;
    std::int32_t deleted = 0;
    // Counts by adding the result of the test, so each deleted entry contributes 1.
    for (std::int32_t i = 0; i < c.EntryCount(); ++i) deleted += c.IsDeleted(i);
    // The last %s directly follows the sdxCount value without a comma, because Warnings brings one
    // when it has something to say. The temporary strings behind the c_str() calls live until
    // printf has returned.
    std::printf(
        "{\"index\": %s, \"data\": %s, \"entryCount\": %d, \"idxSize\": %d, \"datSize\": %d, \"deleted\": %d, "
        "\"segmentation\": \"%s\", \"sdxCount\": %d%s}\n",
        JsonString(c.IdxPath()).c_str(), JsonString(c.DatPath()).c_str(), c.EntryCount(), c.IdxSize(), c.DatSize(),
        deleted, StateName(c.Segmentation()), c.SdxCount(), Warnings(set).c_str());
    return 0;
}

// Collects the whole object in `out` and prints it at the end, so a refusal on the way leaves only
// the error object on standard output. Here n is the entry's position counted from 0.
int Dump(const std::string& indexPath, long n) {
    ReadOnlySet set;
    if (auto error = set.Open(indexPath)) return PrintError(error->text);
    const Collection& c = set.collection;
    const std::int32_t entries = c.EntryCount();
    // The range is tested while n is still a long. If it were narrowed first, 4294967296 would
    // turn into 0 and pass as the first entry. With 10 entries, 0 to 9 go through, while -1 and 10
    // give no entry.
    const std::optional<IdxStruct> entry =
        n < 0 || n >= entries ? std::nullopt : c.Entry(static_cast<std::int32_t>(n));
    // Both an n out of range and a position for which Entry returned nothing end here.
    if (!entry) return PrintError(NoSuchEntryError(n, entries).text);
    const auto word = std::make_unique<CurrentWord>();
    // ReadWord is given the position plus one, so entry 0 is passed as 1. The decoded ink lands in
    // `word`, while the boxes and any error come back in `shown`.
    const ShownWord shown = c.ReadWord(*entry, static_cast<std::int32_t>(n) + 1, *word);
    // Only a refusal stops the dump, and it must carry an error, which is dereferenced here. An
    // error without a refusal is kept and printed as "warning" after the data.
    if (shown.refused) return PrintError(shown.error->text);

    const IdxStruct& e = *entry;
    const CurrentWord& w = *word;
    std::string out;
    char buf[256];
    // The four integers take at most 11 characters each, which together with the keys stays well
    // within the 256 bytes of `buf`.
    std::snprintf(buf, sizeof buf, "{\"entry\": {\"state\": %d, \"oswNumber\": %d, \"idxNumber\": %d, \"datOffset\": %d}, ",
                  e.state, e.oswNumber, e.idxNumber, e.datOffset);
    out += buf;

    std::string hex;
    // Two digits a byte, with a leading zero where needed, so the string can be split back into
    // bytes: 0x0A and 0x41 give "0A41".
    for (int k = 0; k < w.contentLength; ++k) {
        std::snprintf(buf, sizeof buf, "%02X", w.content[k]);
        hex += buf;
    }
    // Only the converted text is taken from the result. The stored bytes themselves are shown by
    // the hex string, whatever the conversion made of them.
    const std::string text = GbkCodec::ToUtf8(w.content, w.contentLength).utf8;
    std::snprintf(buf, sizeof buf, "\"word\": {\"contentLength\": %d, \"content\": \"%s\", ", w.contentLength,
                  hex.c_str());
    out += buf;
    out += "\"text\": " + JsonString(text) + ", ";
    // The three counts are printed as the decoded word holds them. The loops below run over
    // markCount and strokeCount, so the arrays agree with those numbers.
    std::snprintf(buf, sizeof buf, "\"pointCount\": %d, \"strokeCount\": %d, \"markCount\": %d, \"marks\": [",
                  w.pointCount, w.strokeCount, w.markCount);
    out += buf;
    // Each mark becomes a pair, the point index first and then the delay in milliseconds.
    for (int k = 0; k < w.markCount; ++k) {
        std::snprintf(buf, sizeof buf, "%s[%d, %u]", k ? ", " : "", w.markPointIndex[k], w.markDelayMs[k]);
        out += buf;
    }
    out += "], \"strokes\": [";
    // Strokes are arrays of [x, y] pairs. A stroke without points is still printed, as [], so a
    // stroke's place in the array remains its number.
    for (int s = 0; s < w.strokeCount; ++s) {
        out += s ? ", [" : "[";
        const Stroke& st = w.strokes[s];
        for (int p = 0; p < st.pointCount; ++p) {
            std::snprintf(buf, sizeof buf, "%s[%d, %d]", p ? ", " : "", st.points[p].x, st.points[p].y);
            out += buf;
        }
        out += "]";
    }
    // Closes the strokes array and the word object together, which makes "boxes" a neighbour of
    // "word" and not a part of it.
    out += "]}, \"boxes\": [";
    for (std::size_t k = 0; k < shown.boxes.size(); ++k) {
        const ShownBox& b = shown.boxes[k];
        std::snprintf(buf, sizeof buf,
                      "%s{\"charIndex\": %d, \"charCode\": %d, \"left\": %d, \"top\": %d, \"right\": %d, "
                      "\"bottom\": %d, \"strokes\": [",
                      k ? ", " : "", b.charIndex, b.charCode, b.rect.left, b.rect.top, b.rect.right, b.rect.bottom);
        out += buf;
        // The stroke numbers are appended one at a time outside the formatted head of the box, so
        // their count is not bound by the size of `buf`.
        for (std::size_t j = 0; j < b.strokes.size(); ++j) {
            std::snprintf(buf, sizeof buf, "%s%d", j ? ", " : "", b.strokes[j]);
            out += buf;
        }
        out += "]}";
    }
    out += "]";
    if (shown.error) out += ", \"warning\": " + JsonString(shown.error->text);
    out += Warnings(set);
    out += "}\n";
    // By now every refusal has returned, so this single write is the command's whole output.
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

// Undoes a change of the collection that stopped half way, as the window's
// open would: under the collection's lock, refused while a window holds it.
int Recover(const std::string& indexPath) {
    // Unlike the commands that only read, this one does not go through ReadOnlySet: it opens the
    // index for writing and needs its lock. The order matters: lock, look for the journal, roll
    // back, and only then clear leftover temporary files.
    const FileSet set = DeriveFileSet(DocumentPath(indexPath));
    // Derived from the index path of the set and not from the argument, which DocumentPath may
    // have changed.
    const std::string journal = JournalPathOf(set.idxPath);
    // Declared outside the if below because the same open file is handed to RecoverJournal later.
    // The `lock` value there is only the outcome of the attempt.
    CFile index;
    if (auto error = CFile::Open(set.idxPath, CFile::Mode::ReadWrite, index)) {
        // A new collection whose change stopped before its index was there: its journal alone guards it.
        if (error->code != ErrorCode::FileNotFound) return PrintError(OpenFailedError(*error).text);
    } else if (const CFile::Lock lock = index.TryLock(); lock != CFile::Lock::Held) {
        // Any outcome but Held ends the command before a file is changed. The second argument
        // tells a lock that failed from one that was refused, which selects the message.
        return PrintError(ReadOnlyError(set.idxPath, lock == CFile::Lock::Failed).text);
    }
    // With neither an index nor a journal there is nothing to recover. The error of the failed
    // open is out of scope here, so an equal "file not found" error is built by hand.
    if (!index && !PathExists(journal)) return PrintError(OpenFailedError(FileError(ErrorCode::FileNotFound, set.idxPath, ENOENT)).text);
    // A null pointer stands for an index that does not exist, the case in which the journal alone
    // led here.
    const Recovery r = RecoverJournal(journal, set, index ? &index : nullptr);
    if (r.error) return PrintError(RecoveryFailedError(journal, *r.error).text);
    // A journal in one of these states belongs to a change that is not to be undone. Returning
    // here also keeps the loop below from removing temporary files that such a change may still
    // need.
    if (r.found == JournalState::InProgress || r.found == JournalState::Reserved)
        return PrintError(ChangeInProgressError(set.idxPath, journal).text);
    // What a stopped program left beside the files.
    int status = 0;
    // Collects the quoted paths of files that could not be removed, separated by commas, ready to
    // be put between the brackets of "notRemoved".
    std::string stray;
    // The journal is in the list as well, and each path is tried together with the path of its
    // backup: a full set of five gives ten removals.
    for (const std::string* path : {&set.idxPath, &set.datPath, &set.sdxPath, &set.sgmPath, &journal}) {
        // A set need not name all its files, and an empty path would still yield a backup name to
        // search for.
        if (path->empty()) continue;
        for (const std::string& p : {*path, BackupPathOf(*path)})
            if (auto error = RemoveTemporariesOf(p)) {
                // A failed removal does not end the loop. The remaining paths are still cleaned,
                // and the failure shows in the list and in the exit status.
                stray += (stray.empty() ? "" : ", ") + JsonString(error->path);
                status = 1;
            }
    }
    // "found" is false only when there was no journal. It can be true while "rolledBack" is false,
    // so the two are reported apart. When temporary files remain, this same object is printed
    // without an "error" field, yet the status is 1.
    std::printf("{\"index\": %s, \"journal\": %s, \"found\": %s, \"rolledBack\": %s%s}\n",
                JsonString(set.idxPath).c_str(), JsonString(journal).c_str(),
                r.found == JournalState::None ? "false" : "true", r.rolledBack ? "true" : "false",
                stray.empty() ? "" : (", \"notRemoved\": [" + stray + "]").c_str());
    return status;
}

// The search page's searches, with its matching and its refusals.
int Find(const std::string& indexPath, const std::string& option, const std::string& value) {
    // `option` must be one of the three names Run passes. Whatever is neither --text nor --osw is
    // handled as --idx.
    ReadOnlySet set;
    if (auto error = set.Open(indexPath)) return PrintError(error->text);
    const Collection& c = set.collection;
    // Run chooses the search by whether its option was given and not by its value, so an empty
    // value does arrive here. A collection that cannot be opened is reported before this.
    if (value.empty()) return PrintError(MakeError(ErrorCode::SearchTextEmpty).text);
    std::vector<std::int32_t> hits;
    const char* method = "text";
    if (option == "--text") {
        // Arrives as UTF-8; a text GBK cannot hold is in no word.
        std::string gbk;
        // When the conversion fails, `hits` stays empty and the command prints "hits": [] with
        // status 0, as for a text that was searched and not found.
        if (GbkCodec::FromUtf8(value, gbk)) hits = FindByContent(c, gbk);
    } else if (option == "--osw") {
        method = "osw";
        // LeadingNumber takes the digits at the start of the value, so "7abc" searches for 7.
        hits = FindByOsw(c, LeadingNumber(value));
    } else {
        method = "idx";
        const std::int32_t n = LeadingNumber(value);
        // The number is checked before it is used as a position in Entry below. Unlike a text
        // without hits, a number that is refused is an error with status 1.
        if (auto refusal = CheckIdxNumber(c, n)) return PrintError(refusal->text);
        // The hit is the number stored in the entry at position n, not n itself. value_or avoids
        // dereferencing an empty result and puts the number of a default entry in its place.
        hits.push_back(c.Entry(n).value_or(IdxStruct{}).idxNumber);
    }
    std::string out = "{\"method\": \"" + std::string(method) + "\", \"hits\": [";
    // Finding nothing is not an error: the array is then empty and the status is still 0.
    for (std::size_t k = 0; k < hits.size(); ++k) out += (k ? ", " : "") + std::to_string(hits[k]);
    out += "]}\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

// How each option is parsed and described; the commands get the values.
int Run(int argc, char** argv) {
    // CLI11 keeps references to the variables bound below and fills them during parse, so they all
    // live at the level of this function. The sequence is: declare the commands, look for a
    // misspelt one, parse, set the language, check the converter, then run the one command given.
    CLI::App app{"Reads, checks, exports and imports collections of handwritten word samples without a display.", "virkotool"};
    app.set_version_flag("--version", std::string("virkotool ") + VIRKO_VERSION);
    // Exactly one command is accepted. The dispatch at the end relies on this when it takes
    // segment as the remaining case.
    app.require_subcommand(1);
    // Errors name the argument on standard error; help and the version go to standard output.
    app.failure_message([](const CLI::App* a, const CLI::Error& e) {
        // Without a filter, CLI11 returns the commands met during parsing. An error inside dump is
        // therefore reported as "virkotool dump: ..." and points to the help of dump, while an
        // error before any command names the tool alone.
        const std::vector<CLI::App*> used = a->get_subcommands();
        const std::string name = used.empty() ? "virkotool" : "virkotool " + used.front()->get_name();
        return name + ": " + e.what() + "\nRun '" + name + " --help' for more information.\n";
    });
    // Shared by all the --jobs options. Both ends are allowed, so 0 and 4097 are refused, and the
    // check runs only when the option is given.
    const auto jobsCheck = CLI::Range(1u, 4096u).description("from 1 to 4096");
    // Before or after the command: the commands hand options they do not have to the tool.
    app.fallthrough();
    // Only "en" leads to an action after parsing. The value "zh" leaves the text lookup as it is.
    std::string language = "zh";
    app.add_option("--lang", language,
                   "The language of the texts taken from the application: zh (the default, as the application "
                   "shows them) or en; the JSON fields stay the same")
        ->check(CLI::IsMember({"zh", "en"}).description(""))  // the type name says the choices already
        ->type_name("en|zh");

    // One variable serves info, dump, find and recover, because only one command can be given in a
    // run.
    std::string index;
    // The commands are added after app.fallthrough() on purpose: CLI11 copies that setting from
    // the parent when a command is created, so one added earlier would not pass --lang on to the
    // tool.
    CLI::App* info = app.add_subcommand("info", "Print what the collection's files say of it, as JSON.");
    info->add_option("INDEXFILE", index, "The collection's index file")->required()->type_name("");

    // A value that is not a number is refused by the parser with status 2. A number without an
    // entry gets through and is refused by Dump with status 1.
    long entry = 0;
    CLI::App* dump = app.add_subcommand("dump", "Print entry N decoded as the application decodes it, as JSON.");
    dump->add_option("INDEXFILE", index, "The collection's index file")->required()->type_name("");
    dump->add_option("N", entry, "The entry's position, from 0")->required()->type_name("");

    // The two numbers are kept as strings so that Find can read them with LeadingNumber. Bound to
    // integers, "7abc" would be refused during parsing.
    std::string text, osw, idx;
    CLI::App* find = app.add_subcommand("find", "Search as the search page does and print the hits, as JSON.");
    find->add_option("INDEXFILE", index, "The collection's index file")->required()->type_name("");
    // The group exists for its require_option(1) below: giving none or two of the three searches
    // is bad usage, so later exactly one of them has a count.
    CLI::Option_group* by = find->add_option_group("search", "One of");
    by->add_option("--text", text, "The word's text, in UTF-8")->type_name("TEXT");
    by->add_option("--osw", osw, "The OSW number, read as the page reads it (\"7abc\" is 7)")->type_name("N");
    by->add_option("--idx", idx, "The IDX number, read the same way")->type_name("N");
    by->require_option(1);

    CLI::App* recover = app.add_subcommand(
        "recover", "Undo a change of the collection that stopped half way (a crash, a kill), as the window's open does.");
    recover->add_option("INDEXFILE", index, "The collection's index file")->required()->type_name("");
    recover->footer("Prints {\"index\", \"journal\", \"found\", \"rolledBack\"} as JSON.\nExit status: 0 the collection "
                    "is whole (a stopped change undone, or none found); 1 refused (a window holds the collection, "
                    "another program is changing it, or the change cannot be undone), said as {\"error\": ...}; "
                    "2 bad usage.");

    // As with the other option structs, a member whose option is not given keeps the default from
    // its own definition.
    ValidateOptions v;
    CLI::App* validate = app.add_subcommand("validate", "Check whole collections and report every finding.");
    validate->add_flag("--json", v.json, "Print the findings as JSON");
    validate->add_option("--words", v.words, "Compare each word's text with its line of this sample-words list")
        ->type_name("OSWFILE");
    // The pointer is kept so that --model can demand this flag: --model without --recognize is bad
    // usage.
    CLI::Option* recognize =
        validate->add_flag("--recognize", v.recognize, "Also check the labels against the recogniser");
    validate->add_option("--model", v.model, "The recognition model for --recognize")->needs(recognize)->type_name("FILE");
    validate->add_flag("--all-findings", v.allFindings,
                       "Report every finding; otherwise after 100 of one check in one collection the rest are counted");
    validate->add_option("--jobs", v.jobs, "Threads to use at most (default: every core; fewer on a small collection)")->check(jobsCheck)->type_name("N");
    validate->add_option("PATH", v.paths, "Index files, or folders searched recursively for *.IDX")->required()->type_name("");

    ExportOptions x;
    // The variable cannot be named after the command, because export is a C++ keyword.
    CLI::App* exportCmd = app.add_subcommand("export", "Write the samples of collections into a folder of their own.");
    exportCmd->add_option("--format", x.format, "What to write")
        ->required()
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"inkml", "pot", "svg", "npz", "hdf5", "jsonl"}));
    // default_str only sets what the help shows. The value used without the option is the initial
    // one in ExportOptions, so a change of the default must be made in both places. The same holds
    // for the other options with a default_str.
    exportCmd->add_option("--inkml-flavor", x.inkmlFlavor,
                          "standard: valid against the InkML 1.0 schema; crohme: traces by plain ids as the CROHME "
                          "files have them, which the schema does not allow")
        ->type_name("FLAVOR")
        ->check(CLI::IsMember({"standard", "crohme"}))
        ->default_str("standard");
    exportCmd->add_option("--unit", x.unit, "npz, hdf5, jsonl: word, or character: each segmented character a sample")
        ->type_name("UNIT")
        ->check(CLI::IsMember({"word", "character"}))
        ->default_str("word");
    exportCmd->add_option("--layout", x.layout, "npz, hdf5, jsonl: flat, or stroke3: also each sample as [dx, dy, pen_lifted] rows")
        ->type_name("LAYOUT")
        ->check(CLI::IsMember({"flat", "stroke3"}))
        ->default_str("flat");
    exportCmd->add_flag("--compress", x.compress, "npz: deflate the arrays");
    exportCmd->add_option("--out", x.out, "The folder to write into")->required()->type_name("DIR");
    exportCmd->add_flag("--include-deleted", x.includeDeleted, "Also export the entries marked deleted");
    exportCmd->add_flag("--force", x.force, "Replace files that are there already (never through a link)");
    exportCmd->add_option("--jobs", x.jobs, "Threads to use at most (default: every core; fewer on a small collection)")->check(jobsCheck)->type_name("N");
    exportCmd->add_option("PATH", x.paths, "Index files, or folders searched recursively for *.IDX")->required()->type_name("");

    ImportOptions m;
    CLI::App* importCmd = app.add_subcommand("import", "Write a new collection of the samples of InkML or .pot files, or of a container.");
    // The list is that of export without svg, which can be written but not read back.
    importCmd->add_option("--format", m.format, "What to read")
        ->required()
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"inkml", "pot", "npz", "hdf5", "jsonl"}));
    // Here --out names an index file, whereas for export and segment it names a folder.
    importCmd->add_option("--out", m.out, "The new collection's index file; its other files are named from it")
        ->required()
        ->type_name("NAME.IDX");
    importCmd->add_option("--words", m.words, "Number the words the input does not number by this sample-words list")
        ->type_name("OSWFILE");
    importCmd->add_flag("--force", m.force, "Replace the files of a collection of that name (never through a link)");
    // No default is shown because leaving the option out is a third behaviour, different from both
    // keep and fit. The command has to be able to tell an unset value from these two.
    importCmd->add_option("--scale", m.scale, "InkML: keep the points where they are (rounded), or fit the ink into the "
                                              "pad; by default only ink that is not whole pixels within the pad is fitted")
        ->type_name("keep|fit")
        ->check(CLI::IsMember({"keep", "fit"}));
    importCmd->add_option("--words-from", m.wordsFrom, "InkML: one word a labelled group, or one word a document; by "
                                                       "default groups when the document has no text of its own and "
                                                       "its labelled groups hold labelled groups")
        ->type_name("groups|document")
        ->check(CLI::IsMember({"groups", "document"}));
    importCmd->add_option("--text-annotation", m.textAnnotation,
                          "InkML: take the text from the annotation (or annotationXML) of this type first")
        ->type_name("NAME");
    importCmd->add_flag("--require-boxes", m.requireBoxes,
                        "Refuse a word whose groups cannot be its boxes (into a *Word.IDX), instead of taking it "
                        "without boxes");
        importCmd->add_option("INPUT", m.paths, "Files, or folders searched recursively for *.inkml or *.pot; or one container")
        ->required()
        ->type_name("");

    SegmentOptions g;
    CLI::App* segment = app.add_subcommand("segment", "Write proposed boxes for every word into a new folder.");
    segment->add_option("--out", g.out, "The new or empty folder to write into")->required()->type_name("DIR");
    segment->add_option("--model", g.model, "The recognition model (default: the installed one)")->type_name("FILE");
    segment->add_flag("--report", g.report,
                      "Also count the words whose every character is among the recogniser's first candidates, "
                      "and list the words by the confidence of their proposal, lowest first");
    // Parsing sets only g.json. It does not set g.report, so code that reads the options must look
    // at both.
    segment->add_flag("--json", g.json, "Print the report as JSON (implies --report)");
    segment->add_option("--jobs", g.jobs, "Threads to use at most (default: every core; fewer on a small collection)")->check(jobsCheck)->type_name("N");
    segment->add_option("PATH", g.paths, "Index files, or folders searched recursively for *.IDX")->required()->type_name("");

    StatsOptions st;
    CLI::App* stats = app.add_subcommand("stats", "Print the statistics of collections and their most unusual samples.");
    // Kept so that --csv can exclude it: asking for both forms at once is bad usage.
    CLI::Option* statsJson = stats->add_flag("--json", st.json, "Print JSON");
    stats->add_flag("--csv", st.csv, "Print every sample's values as CSV")->excludes(statsJson);
    stats->add_option("--by", st.by, "What a sample is")
        ->type_name("word|character|collection")
        ->check(CLI::IsMember({"word", "character", "collection"}))
        ->default_str("word");
    // Both limits are allowed, so 0 is a valid request for no outliers.
    stats->add_option("--outliers", st.outliers, "The most unusual samples listed per statistic")
        ->check(CLI::Range(0, 1000000))
        ->type_name("N")
        ->default_str("10");
    // Kept for the exclusion below: naming a model and forbidding its use in one call is refused
    // during parsing.
    CLI::Option* statsModel =
        stats->add_option("--model", st.model, "The recognition model (default: the installed one)")->type_name("FILE");
    stats->add_flag("--no-model", st.noModel, "Leave out strokes and label, which need the model")->excludes(statsModel);
    stats->add_flag("--no-label", st.noLabel, "Leave out label, which classifies every character with boxes");
    stats->add_option("--plots", st.plots, "An existing folder to write each histogram into as SVG")->type_name("DIR");
    stats->add_option("--jobs", st.jobs, "Threads to use at most (default: every core; fewer on a small collection)")->check(jobsCheck)->type_name("N");
    stats->add_option("PATH", st.paths, "Index files, or folders searched recursively for *.IDX")->required()->type_name("");
    stats->footer("Exit status: 0 printed; 1 a collection could not be read (said on standard error); 2 bad usage, a "
                  "path that cannot be read, or standard output that cannot be written.");

    virko::tool::ReviewCommandOptions rv;
    CLI::App* review = app.add_subcommand("review", "Print the review queue of a collection: its suspect samples ranked, "
                                                    "with their reasons and the decisions taken; or its errata.");
    CLI::Option* reviewJson = review->add_flag("--json", rv.json, "Print JSON");
    review->add_flag("--errata", rv.errata, "Print the decided changes as JSON Lines, for publishing with the data")
        ->excludes(reviewJson);
    CLI::Option* reviewModel =
        review->add_option("--model", rv.model, "The recognition model (default: the installed one)")->type_name("FILE");
    review->add_flag("--no-model", rv.noModel, "Only the statistics' outliers, without the recogniser")->excludes(reviewModel);
    review->add_option("--jobs", rv.jobs, "Threads to use at most (default: every core; fewer on a small collection)")->check(jobsCheck)->type_name("N");
    // A single index file, unlike the PATH of validate, export, segment and stats, which takes
    // several files or folders.
    review->add_option("PATH", rv.path, "The index file")->required()->type_name("");
    review->footer("Exit status: 0 printed; 1 the collection or its decisions could not be read (said on standard "
                   "error); 2 bad usage, the model cannot be opened, or standard output that cannot be written.");

    // These three share a footer because they end the same way: their refusals go through
    // PrintError, which gives status 1.
    for (CLI::App* c : {info, dump, find})
        c->footer("Exit status: 0 printed; 1 the file, the entry or the search refused, said as {\"error\": ...}; 2 bad usage.");
    validate->footer("Exit status: 0 no error found (warnings allowed); 1 an error found; 2 bad usage, a path that "
                     "cannot be read, or a check that could not be finished.");
    for (CLI::App* c : {exportCmd, segment})
        c->footer("Exit status: 0 everything written; 1 something could not be read or written (said on standard "
                  "error); 2 bad usage, a path that cannot be read, or standard output that cannot be written.");
    importCmd->footer("Exit status: 0 the collection written; 1 an input or the collection refused, or a write "
                      "failed (said on standard error), and nothing written; 2 bad usage, or standard output "
                      "that cannot be written.");
    app.footer("Run 'virkotool COMMAND --help' for the options of each.\n"
               "Files:\n"
               "  NAME.IDX-journal\n"
               "                 beside the index while a change of several files is written\n"
               "                 (by import or the window; segment's is in its output folder);\n"
               "                 one a stopped program left makes every command refuse the\n"
               "                 collection until\n"
               "                 'virkotool recover NAME.IDX' or the window's open undoes it\n"
               "  NAME.IDX.bak, NAME.DAT.bak, NAME.SDX.bak, NAME.SGM.bak\n"
               "                 each file that import --force replaced\n"
               "  .NAME.XXXXXX.readvirko-tmp\n"
               "                 a file being written by export, import or segment, put at its\n"
               "                 name only when whole; one a stopped run left is removed\n"
               "  /usr/share/tegaki/models/zinnia/handwriting-zh_CN.model\n"
               "                 the recogniser's model, for segment and validate --recognize\n"
               "                 unless --model names another");

    // CLI11 would only say that a command is needed.
    // The command comes first, or after the language.
    int first = 1;
    // `first` is where the command is expected: "--lang en info" has it at 3, "--lang=en info" at
    // 2, and a call without the language at 1.
    if (argc > 1 && std::string_view(argv[1]) == "--lang") first = 3;
    else if (argc > 1 && std::string_view(argv[1]).substr(0, 7) == "--lang=") first = 2;
    // Uses argv[first] without a test of its own, so it may be called only after argc > first is
    // known. The condition below checks that first.
    const auto named = [&](const CLI::App* c) { return c->get_name() == argv[first]; };
    // Given a filter, CLI11 searches all declared commands, not just parsed ones, so this works
    // before parse. An argument that starts with a dash, such as --help, is left to the parser,
    // and so is a call that ends before the command.
    if (argc > first && argv[first][0] != '-' && app.get_subcommands(named).empty())
        return virko::tool::Fail(std::string("no command '") + argv[first] + "'\nRun 'virkotool --help' for the commands.",
                                 2);
    try {
        // CLI11 also throws for --help and --version, so those requests reach the handler below
        // like errors do.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // exit prints the help, the version or the message and returns a code. It is 0 for help
        // and version, while CLI11's differing codes for its kinds of error are all turned into 2,
        // the documented status for bad usage.
        const int status = app.exit(e);
        return status == 0 ? 0 : 2;
    }
    // Done before any command runs, so that the error texts of the commands already come in the
    // chosen language.
    if (language == "en") SetTextLookup(&virko::tool::EnglishText);
    // Without the converter no text could be read or written right.
    if (std::string why; !GbkCodec::Available(&why)) return virko::tool::Fail(why, 2);
    if (info->parsed()) return Info(index);
    if (recover->parsed()) return Recover(index);
    if (dump->parsed()) return Dump(index, entry);
    if (find->parsed()) {
        // Each name must match both the option declared above and the comparison in Find.
        // get_option throws for a name it does not know, and Find would take an unmatched one for
        // --idx.
        const std::pair<const char*, const std::string*> searches[] = {{"--text", &text}, {"--osw", &osw}, {"--idx", &idx}};
        for (const auto& [name, value] : searches)
            if (by->get_option(name)->count()) return Find(index, name, *value);
    }
    // The runs stop between their slices; the quick commands end on the spot.
    virko::tool::StopOnSignals();
    // From here on each command takes the whole option struct and its result becomes the exit
    // status.
    if (validate->parsed()) return virko::tool::Validate(v);
    // The format alone decides which of the two writers runs. Import makes the same choice for its
    // readers on the next line.
    if (exportCmd->parsed()) return virko::tool::IsContainerFormat(x.format) ? virko::tool::ExportInk(x) : virko::tool::Export(x);
    if (importCmd->parsed()) return virko::tool::IsContainerFormat(m.format) ? virko::tool::ImportInk(m) : virko::tool::Import(m);
    if (stats->parsed()) return virko::tool::Stats(st);
    if (review->parsed()) return virko::tool::Review(rv);
    // Reached only for segment, since exactly one command was parsed and the others have been
    // tested. A new command needs its own test above this line, or it would run Segment.
    return virko::tool::Segment(g);
}

}  // namespace

// Run returns its status instead of exiting, so the result of each command, as well as of a usage
// error, passes through FinishOutput before the process ends.
int main(int argc, char** argv) { return virko::tool::FinishOutput(Run(argc, argv)); }
