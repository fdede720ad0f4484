#pragma once

#include <cstddef>

// What cmake/lazy_trampolines.py makes for one set of libraries named by
// prefix: their sonames, each stand-in's function name and library, the
// slots the stand-ins jump through, and the resolver it leaves to the
// program (it opens the libraries and puts the real function into the slot).
#define PLX_LAZY_TRAMPOLINES(prefix)                                                                                   \
    extern "C" {                                                                                                       \
    extern const char* const prefix##_sonames[];                                                                       \
    extern const std::size_t prefix##_library_count;                                                                   \
    extern const char* const prefix##_names[];                                                                         \
    extern const unsigned char prefix##_owners[];                                                                      \
    extern void* prefix##_slots[];                                                                                     \
    void* prefix##_resolve(unsigned index);                                                                            \
    }
