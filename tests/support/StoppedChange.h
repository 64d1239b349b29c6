#pragma once
// A change of a collection stopped half way, as a killed program leaves it:
// a child process makes the change and is killed just before its commit
// point, with the new contents of `files` at their names and the journal
// beside them.

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "CollectionBuilder.h"
#include "collection/Change.h"

namespace virko::test {

// Each (path, bytes) replaces the file's content; false when the child did not stop where it should.
inline bool StopAChangeHalfWay(const FileSet& set, const std::vector<std::pair<std::string, Bytes>>& files) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        class StopsAtCommit : public CFileOps {
        public:
            SysError Remove(const std::string& path) override {
                if (path.size() > 8 && path.compare(path.size() - 8, 8, "-journal") == 0) ::_exit(137);
                return CFileOps::Remove(path);
            }
        } ops;
        Change c(ops);
        if (c.Begin(set)) ::_exit(1);
        for (const auto& [path, bytes] : files)
            if (c.Rewrite(path, bytes.data(), bytes.size())) ::_exit(1);
        c.Commit();
        ::_exit(2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 137;
}

}  // namespace virko::test
