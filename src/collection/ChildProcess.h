#pragma once
// Work on untrusted bytes that is done by code we cannot check (a library
// that may read or write outside its buffers on a hostile file) runs in a
// child process of its own: it may do nothing there but compute and send its
// answer back through a pipe. A fault of the library ends the child, never
// this process; its answer is bytes, which this process reads with readers of
// its own.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "formats/Error.h"

namespace virko {

struct ChildLimits {
    std::uint64_t maxAnswer = 0;        // the most bytes the child may send back
    std::uint64_t memory = 1ull << 30;  // the address space it may add to what it starts with
    unsigned cpuSeconds = 60;
};

// What `send` hands on in the child goes to the parent's answer; it returns
// false when the pipe is gone.
using ChildSend = std::function<bool(const void* data, std::size_t n)>;

struct ChildAnswer {
    std::string bytes;           // everything the child sent, when it finished cleanly
    std::optional<Error> error;  // why there is no answer: the child's end said in a sentence
};

// Runs `work` in a forked child with no file open but its pipe (standard
// input and outputs are /dev/null), no file it can write, no new privileges,
// and `limits`; the child ends when `work` returns, without running this
// process's exit handlers. `what` names the work in the error ("the HDF5
// library"). `hold`, when given, is locked across the fork so that no other
// thread is inside the library as the child's copy of it is made; `work`
// runs with it held and must not lock it again.
ChildAnswer RunInChild(const std::string& what, const ChildLimits& limits, const std::function<void(const ChildSend&)>& work,
                       std::mutex* hold = nullptr);

}  // namespace virko
