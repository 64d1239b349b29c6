// A child's fault, exit, silence, excess or attempt to touch files reaches
// the parent as an error and nothing else.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "collection/ChildProcess.h"
#include "formats/Compiler.h"

using namespace virko;

namespace {

struct ChildCase {
    const char* name;
    void (*work)(const ChildSend& send, const std::string& path, int parentFd);
    std::string bytes;  // the answer, when there is one
    std::string error;  // a part of the error, when there is one
};

void Say(const ChildSend& send, const char* s) { send(s, std::char_traits<char>::length(s)); }

const ChildCase kCases[] = {
    {"answers", [](const ChildSend& send, const std::string&, int) { Say(send, "columns"); }, "columns", ""},
    {"faults", [](const ChildSend& send, const std::string&, int) { Say(send, "half"), std::abort(); }, "",
     "could not read the file (it stopped with signal 6)"},
    {"exits with a status", [](const ChildSend& send, const std::string&, int) { Say(send, "half"), _exit(3); }, "",
     "(it stopped with status 3)"},
    {"says nothing", [](const ChildSend&, const std::string&, int) {}, "", "(it gave nothing back)"},
    {"says too much",
     [](const ChildSend& send, const std::string&, int) {
         const std::string s(100000, 'x');
         send(s.data(), s.size());
     },
     "", "(it sent more than the file can give)"},
    {"cannot write a file",
     [](const ChildSend& send, const std::string& path, int) {
         const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
         Say(send, fd < 0 || write(fd, "x", 1) != 1 ? "refused" : "written");
     },
     "refused", ""},
    {"keeps no file of the parent open",
     [](const ChildSend& send, const std::string&, int parentFd) {
         Say(send, fcntl(parentFd, F_GETFD) < 0 ? "closed" : "open");
     },
     "closed", ""},
#ifndef VIRKO_ADDRESS_SANITIZER
    {"has bounded memory",
     [](const ChildSend& send, const std::string&, int) {
         void* p = std::malloc(std::size_t(8) << 30);
         Say(send, p ? "given" : "refused");
     },
     "refused", ""},
#endif
};

class ChildProcess : public ::testing::TestWithParam<ChildCase> {};

TEST_P(ChildProcess, OnlyItsAnswerComesBack) {
    const ChildCase& c = GetParam();
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / ("child-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string made = (dir / "made").string();
    std::filesystem::remove(made);
    // A file open in the parent, as an application has many.
    // (Above the few low numbers the child gives its pipe and /dev/null.)
    const int opened = open((dir / "open").string().c_str(), O_CREAT | O_RDWR, 0644);
    ASSERT_GE(opened, 0);
    const int parentFd = fcntl(opened, F_DUPFD, 50);
    close(opened);
    ASSERT_GE(parentFd, 0);
    ChildLimits limits;
    limits.maxAnswer = 1000;
    limits.memory = 1ull << 30;
    std::mutex held;
    const ChildAnswer a =
        RunInChild("the library", limits, [&](const ChildSend& send) { c.work(send, made, parentFd); }, &held);
    close(parentFd);
    EXPECT_EQ(a.bytes, c.bytes);
    if (c.error.empty()) {
        EXPECT_FALSE(a.error) << a.error->text;
    } else {
        ASSERT_TRUE(a.error);
        EXPECT_NE(a.error->text.find("the library could not read the file"), std::string::npos) << a.error->text;
        EXPECT_NE(a.error->text.find(c.error), std::string::npos) << a.error->text;
        EXPECT_EQ(a.error->Kind(), ErrorKind::Refused);
    }
    // (Under the sanitizers the child may make a file, never write into it.)
    EXPECT_TRUE(!std::filesystem::exists(made) || std::filesystem::file_size(made) == 0);
    // The lock held across the fork is the parent's again.
    EXPECT_TRUE(held.try_lock());
    held.unlock();
}

INSTANTIATE_TEST_SUITE_P(Cases, ChildProcess, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

}  // namespace
