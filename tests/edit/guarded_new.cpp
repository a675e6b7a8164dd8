// Every allocation of this test program through operator new gets a run of
// guard bytes after it, checked when it is freed. Writes past the end of a
// buffer by code that no sanitizer sees (FFmpeg's hand-written vector code)
// land in the guard bytes and end the program with a message, instead of
// corrupting the heap unseen.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr std::size_t kHeader = 32;  // keeps the block aligned as malloc's are
constexpr std::size_t kGuard = 256;
constexpr unsigned char kPattern = 0xA5;

void* Allocate(std::size_t size) {
    auto* block = static_cast<unsigned char*>(std::malloc(kHeader + size + kGuard));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &size, sizeof size);
    std::memset(block + kHeader + size, kPattern, kGuard);
    return block + kHeader;
}

void Free(void* pointer) {
    if (pointer == nullptr) return;
    auto* block = static_cast<unsigned char*>(pointer) - kHeader;
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    const unsigned char* guard = block + kHeader + size;
    for (std::size_t i = 0; i < kGuard; ++i) {
        if (guard[i] != kPattern) {
            std::fprintf(stderr, "guarded_new: %zu bytes written past the end of a block of %zu bytes\n",
                         i + 1, size);
            std::abort();
        }
    }
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* pointer = Allocate(size)) return pointer;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* pointer = Allocate(size)) return pointer;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* pointer) noexcept { Free(pointer); }
void operator delete[](void* pointer) noexcept { Free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { Free(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { Free(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { Free(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { Free(pointer); }
