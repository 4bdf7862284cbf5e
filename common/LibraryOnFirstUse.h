// A shared library the program opens the first time it calls one of its functions,
// instead of linking it: for the libraries only some of the program's work needs (the
// spectrum's transform, a session's checksums), so that a start that never does that work
// neither maps them nor pays for their relocations. No toolkit, nothing of the card.
#pragma once

namespace LibraryOnFirstUse {

// The function `name` of the library `soname`, opening the library on the first call and
// keeping it for the life of the process. A library or a function that can't be had is a
// broken installation (the packages depend on the library): the process then ends with a
// message naming the library and the loader's reason, as it would have at start had the
// library been linked.
void* function(const char* soname, const char* name);

// The same, as a pointer of the function's own type: resolve<decltype(&::crc32)>(...).
template <typename Function>
Function resolve(const char* soname, const char* name)
{
    return reinterpret_cast<Function>(function(soname, name));
}

}  // namespace LibraryOnFirstUse
