#pragma once
// What virkotool's commands share: JSON text, the paths they are given, the
// signals that stop them, standard output, and the progress line, which a
// command hands to the collection runner.

#include <string>
#include <utility>
#include <vector>

#include "collection/Runner.h"
#include "formats/Utf8.h"

namespace virko::tool {

// A JSON string of any bytes: UTF-8 as it is, and each byte that is not
// part of well-formed UTF-8 as "\udcXX" (XX the byte), which Python reads
// back to the byte with the "surrogateescape" error handler.
std::string JsonString(const std::string& s);

// The document takes '/' between folders on every platform.
std::string DocumentPath(std::string path);

// The index files named, folders searched recursively for "*.IDX" (links
// to folders not followed), in a stable order; nothing, and `failure`
// naming the path and the reason, when a path or a folder under it cannot
// be read or a folder holds no index file.
std::vector<std::string> CollectIndexFiles(const std::vector<std::string>& paths, std::string& failure);

// SIGINT, SIGTERM and SIGHUP stop a run between its units instead of ending
// the process on the spot, so that the files being made are removed; the
// program then ends by the signal (FinishOutput).
void StopOnSignals();
// The signal that asked to stop, or 0.
int StopSignal();

// Standard output, flushed; false once a write to it has failed.
bool FlushStdout();
// The failure of standard output, for a command that stops on it (ErrorCode::OutputFailed).
Error StdoutFailure();
// Says `failure` on standard error as virkotool's and returns `status`. A
// broken pipe on standard output is not said: FinishOutput ends quietly then.
int Fail(const Error& failure, int status);
// The exit status of a run that `failure` stopped: 2 for standard output, else `otherwise`.
inline int StatusOf(const Error& failure, int otherwise) {
    return failure.code == ErrorCode::OutputFailed ? 2 : otherwise;
}
// Flushes and closes standard output before the program ends with `status`:
// 2 when anything could not be written, said unless said already; a reader
// that went away ends the program as SIGPIPE would, quietly, and a signal
// that stopped the run ends it as that signal would.
int FinishOutput(int status);

// Each collection's name for what is written of it: its index file's name
// without ".IDX", with "-2", "-3", ... after a name taken already.
std::vector<std::string> OutputNames(const std::vector<std::string>& indexFiles);
// Whether `folder` is the folder that holds the collection of `indexPath`.
bool IsCollectionFolder(const std::string& folder, const std::string& indexPath);

// The progress line on standard error, when it is a terminal: each line
// written over the one before, and cleared before anything else is printed.
class ProgressLine {
public:
    ProgressLine();
    ~ProgressLine() { Clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    void Show(const std::string& text);
    // The line that stands, cleared.
    void Clear();

private:
    bool m_terminal;
    bool m_shown = false;
};

// A command's run of the collection runner: stopped by the signals that
// StopOnSignals takes, with the progress line naming the command as `what`,
// and standard output flushed after each slice (a failed write of it is the
// run's failure, StdoutFailure()).
template <class Result>
Failure RunCommand(const char* what, const CollectionPlan& plan, CollectionRun<Result> run) {
    ProgressLine line;
    run.stop = [] { return StopSignal() != 0; };
    run.progress = [&](const RunProgress& p) {
        line.Show(std::string(what) + ": " + std::to_string(p.entriesDone) + "/" + std::to_string(p.entries) +
                  " entries");
    };
    // Nothing is printed onto the progress line: it goes before a slice's output.
    run.begin = [&line, begin = std::move(run.begin)](std::size_t c) -> Failure {
        line.Clear();
        return begin ? begin(c) : Failure{};
    };
    run.take = [&line, take = std::move(run.take)](const Slice& s, Result&& r) -> Failure {
        line.Clear();
        if (Failure f = take ? take(s, std::move(r)) : Failure{}) return f;
        if (!s.closes && !FlushStdout()) return StdoutFailure();
        return std::nullopt;
    };
    run.end = [end = std::move(run.end)](std::size_t c) -> Failure {
        if (Failure f = end ? end(c) : Failure{}) return f;
        if (!FlushStdout()) return StdoutFailure();
        return std::nullopt;
    };
    return RunCollections(plan, run).failure;
}

}  // namespace virko::tool
