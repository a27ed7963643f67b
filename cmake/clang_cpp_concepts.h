// Forced into every C++ unit the sanitizer build compiles with clang 16. That clang implements conditionally trivial
// special members but still reports the older concepts level, so the standard library's <expected> hides itself.
// Report the level the compiler really has.
#pragma once
#if defined(__clang__) && __clang_major__ < 19 && __cpp_concepts < 202002L
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wbuiltin-macro-redefined"
#undef __cpp_concepts
#define __cpp_concepts 202002L
#pragma clang diagnostic pop
#endif
