// Qt Multimedia's two libraries are opened when the client first calls one
// of their functions (the device lists, the device test), through the
// stand-ins cmake/lazy_trampolines.py makes, as GStreamer's are.
#include "LazyTrampolines.h"

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <dlfcn.h>
#include <mutex>
#include <vector>

PLX_LAZY_TRAMPOLINES(plx_qtmm)

void* plx_qtmm_resolve(unsigned index)
{
    static std::once_flag opened;
    // Never destroyed: a first call may come while the process ends.
    static auto* handles = new std::vector<void*>();
    std::call_once(opened, [] {
        for (std::size_t i = 0; i < plx_qtmm_library_count; ++i)
            handles->push_back(dlopen(plx_qtmm_sonames[i], RTLD_NOW | RTLD_LOCAL));
    });
    void* handle = handles->at(plx_qtmm_owners[index]);
    void* real = handle != nullptr ? dlsym(handle, plx_qtmm_names[index]) : nullptr;
    // The package depends on them: without them the installation is broken,
    // and no class of theirs can be made.
    if (real == nullptr)
        qFatal("cannot open %s (%s): Qt Multimedia is missing (Debian: libqt5multimedia5)",
            plx_qtmm_sonames[plx_qtmm_owners[index]], handle ? plx_qtmm_names[index] : dlerror());
    reinterpret_cast<std::atomic<void*>*>(&plx_qtmm_slots[index])->store(real, std::memory_order_release);
    return real;
}
