#pragma once
// Permissions mean nothing to root, and the tests may run as root: then a
// check of what permissions forbid runs in a child process that has become
// an ordinary user (nobody). The files it touches must be open to that user.

#include <functional>

namespace virko::test {

// The check's result, from a child as nobody when this process is root.
bool AsOrdinaryUser(const std::function<bool()>& check);

}  // namespace virko::test
