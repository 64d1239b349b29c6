#pragma once
// The names Python code sees for the library's error codes and kinds: the
// enumerators' own, so that a script can compare `e.code == "OpenFailed"`.

#include "formats/Error.h"

namespace virko::python {

const char* ErrorCodeName(ErrorCode code);
const char* ErrorKindName(ErrorKind kind);

}  // namespace virko::python
