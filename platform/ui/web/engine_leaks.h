#pragma once
// The leak check of a program that holds the browser engine (included once, by the file with its
// main). The engine (shipped without symbols) keeps some of its own objects to the end of the
// process; a leak suppression naming its library would also hide every leak of ours made below
// one of its frames: in a handler of one of its signals, or in a function it calls back. So its
// blocks are told by the frame that allocated them instead: a block the engine's own code asked
// for is left out of the leak report (and what it holds counts as reachable); a block that our
// code asked for is reported wherever it was made.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <link.h>
#include <new>

namespace lumi_engine_leaks {

struct CodeRange {
    uintptr_t low = 0, high = 0;
};

// The engine library's code, found once (the program is linked with it, so it is loaded before any
// of our code runs).
inline const CodeRange& engineCode()
{
    static const CodeRange range = [] {
        CodeRange r;
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* data) {
                if (!info->dlpi_name || !std::strstr(info->dlpi_name, "libQt6WebEngineCore.so"))
                    return 0;
                auto* out = static_cast<CodeRange*>(data);
                for (int i = 0; i < info->dlpi_phnum; ++i) {
                    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
                    if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X))
                        continue;
                    const uintptr_t low = info->dlpi_addr + ph.p_vaddr;
                    if (!out->low || low < out->low)
                        out->low = low;
                    if (low + ph.p_memsz > out->high)
                        out->high = low + ph.p_memsz;
                }
                return 1;
            },
            &r);
        return r;
    }();
    return range;
}

inline void* allocate(std::size_t n, const void* caller)
{
    void* p = std::malloc(n ? n : 1);
    if (p) {
        const CodeRange& engine = engineCode();
        const auto at = reinterpret_cast<uintptr_t>(caller);
        if (at >= engine.low && at < engine.high)
            __lsan_ignore_object(p);
    }
    return p;
}

} // namespace lumi_engine_leaks

void* operator new(std::size_t n)
{
    if (void* p = lumi_engine_leaks::allocate(n, __builtin_return_address(0)))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n)
{
    if (void* p = lumi_engine_leaks::allocate(n, __builtin_return_address(0)))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    return lumi_engine_leaks::allocate(n, __builtin_return_address(0));
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    return lumi_engine_leaks::allocate(n, __builtin_return_address(0));
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#endif
