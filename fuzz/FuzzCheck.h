// What a fuzz target does when a promise of the code under test is broken: say which,
// and abort, so libFuzzer keeps the input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

inline void require(bool holds, const char* promise, std::string_view input)
{
    if (holds) return;
    std::fprintf(stderr, "broken: %s\ninput: \"%.*s\"\n", promise,
                 static_cast<int>(input.size()), input.data());
    std::abort();
}
