#pragma once
// virkotool's commands over whole collections, each given what its command
// line said and returning the exit status.

#include <string>
#include <vector>

namespace virko::tool {

struct ValidateOptions {
    bool json = false;
    std::string words;  // the sample-words list to compare texts with
    bool recognize = false;
    std::string model;  // with recognize: the model, else the default one
    bool allFindings = false;
    unsigned jobs = 0;  // 0: every core
    std::vector<std::string> paths;
};
int Validate(const ValidateOptions& o);

struct ExportOptions {
    std::string format;  // "inkml", "pot", "svg", "npz", "hdf5" or "jsonl"
    std::string inkmlFlavor = "standard";  // or "crohme"
    std::string unit = "word";             // containers: or "character", each segmented character a sample
    std::string layout = "flat";           // containers: or "stroke3", also [dx, dy, pen_lifted] rows
    bool compress = false;                 // npz: deflated members
    std::string out;
    bool includeDeleted = false;
    bool force = false;
    unsigned jobs = 0;
    std::vector<std::string> paths;
};
int Export(const ExportOptions& o);
// The containers (tools/InkCommand.cpp).
bool IsContainerFormat(const std::string& format);
int ExportInk(const ExportOptions& o);

struct ImportOptions {
    std::string format;  // "inkml", "pot", "npz", "hdf5" or "jsonl"
    std::string out;     // NAME.IDX
    std::string words;   // the sample-words list, or empty
    bool force = false;
    std::vector<std::string> paths;
    std::string scale;           // InkML: "keep" or "fit", or empty: by the ink
    std::string wordsFrom;       // InkML: "groups" or "document", or empty: by the document
    std::string textAnnotation;  // InkML: the annotation type that holds the text, or empty
    bool requireBoxes = false;   // refuse a word whose groups cannot be its boxes
};
int Import(const ImportOptions& o);
int ImportInk(const ImportOptions& o);

struct SegmentOptions {
    std::string out;
    std::string model;
    bool report = false;  // count the words whose every character the recogniser finds, list them by confidence
    bool json = false;    // the report as JSON (implies report)
    unsigned jobs = 0;
    std::vector<std::string> paths;
};
int Segment(const SegmentOptions& o);

struct StatsOptions {
    bool json = false;
    bool csv = false;
    std::string by = "word";  // "word", "character" or "collection"
    int outliers = 10;
    std::string model;     // the model, else the default one
    bool noModel = false;  // without it: no strokes, no label
    bool noLabel = false;  // the model's expected counts only, no classification
    std::string plots;     // a folder for the SVG histograms, or empty
    unsigned jobs = 0;
    std::vector<std::string> paths;
};
int Stats(const StatsOptions& o);

struct ReviewCommandOptions {
    bool json = false;
    bool errata = false;   // the decided changes as JSON Lines instead of the queue
    std::string model;     // the model, else the default one
    bool noModel = false;  // only the statistics' outliers
    unsigned jobs = 0;
    std::string path;      // the index file
};
int Review(const ReviewCommandOptions& o);

}  // namespace virko::tool
