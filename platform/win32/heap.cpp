/*
 * Runs the single process heap. Each block is a 32-byte Header followed by the caller's bytes, and
 * the handle is the address of gProcessHeap. Blocks under 64 KiB come from malloc or calloc, with
 * capacity equal to the requested size. Larger blocks get their own page-rounded mmap, whose slack
 * becomes capacity. HeapReAlloc first tries ResizeInPlace; otherwise it allocates, copies and
 * releases. Under AddressSanitizer, the tail of a shrunk malloc block is poisoned so that reads
 * past the size are reported.
 */
#include "platform/win32/heap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/win32/handle.h"

// gcc says so with __SANITIZE_ADDRESS__, clang through __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(QV_ASAN)
#include <sanitizer/asan_interface.h>
// Both macros expand to nothing when AddressSanitizer is off.
#define QV_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define QV_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define QV_POISON(p, n) ((void)(p), (void)(n))
#define QV_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// Every block starts with this header; the caller's bytes follow it.
struct alignas(16) Header {
    // alignas(16) and the 32-byte size keep the caller's bytes 16-byte aligned whenever the header
    // itself is.
    SIZE_T size;      // the caller's size
    SIZE_T capacity;  // bytes that may be used without moving
    SIZE_T mapped;    // length of the block's own mapping, 0 for a malloc block
    SIZE_T pad;
};
static_assert(sizeof(Header) == 32);

// From this size on a block gets a mapping of its own.
constexpr SIZE_T kMapFrom = 64 * 1024;

// Only the address is used, as the one heap handle.
char gProcessHeap;

SIZE_T PageSize() {
    static const SIZE_T page = static_cast<SIZE_T>(::sysconf(_SC_PAGESIZE));
    return page;
}

SIZE_T RoundToPages(SIZE_T n) { return (n + PageSize() - 1) / PageSize() * PageSize(); }

Header* HeaderOf(LPCVOID block) {
    return reinterpret_cast<Header*>(static_cast<char*>(const_cast<LPVOID>(block)) -
                                     sizeof(Header));
}

LPVOID Allocate(SIZE_T bytes, bool zero) {
    // Sizes above half the range are refused, so the header addition and page rounding below
    // cannot wrap.
    if (bytes > SIZE_T(-1) / 2) return nullptr;
    Header* h;
    if (bytes >= kMapFrom) {
        // With 4096-byte pages, 100000 bytes plus the header is 100032, which rounds to 102400.
        // Capacity is then 102368.
        SIZE_T length = RoundToPages(sizeof(Header) + bytes);
        void* p =
            ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return nullptr;
        h = static_cast<Header*>(p);  // fresh mappings are zero already
        h->mapped = length;
        h->capacity = length - sizeof(Header);
    } else {
        h = static_cast<Header*>(zero ? std::calloc(1, sizeof(Header) + bytes)
                                      : std::malloc(sizeof(Header) + bytes));
        if (!h) return nullptr;
        h->mapped = 0;
        h->capacity = bytes;
    }
    h->size = bytes;
    return h + 1;
}

void Release(Header* h) {
    if (h->mapped) {
        ::munmap(h, h->mapped);
    } else {
        // Any poisoning left from shrinking is cleared before the memory goes back to free.
        QV_UNPOISON(h + 1, h->capacity);
        std::free(h);
    }
}

// Changes the block's size without moving it; false when it has no room for the new size.
bool ResizeInPlace(Header* h, SIZE_T bytes, bool zero) {
    char* data = reinterpret_cast<char*>(h + 1);
    // A malloc block's capacity is its first size, so it can only regrow up to that size in place.
    if (bytes > h->capacity) return false;
    if (h->mapped) {
        SIZE_T keep = RoundToPages(sizeof(Header) + bytes);
        if (keep < h->mapped) {
            // Only whole tail pages are unmapped. Shrinking the 102400-byte example to 70000 bytes
            // keeps 73728 and frees 28672. A shrunk block stays mapped even when it falls below
            // kMapFrom.
            if (::munmap(reinterpret_cast<char*>(h) + keep, h->mapped - keep) != 0) return false;
            h->mapped = keep;
            h->capacity = keep - sizeof(Header);
        }
    } else if (bytes > h->size) {
        QV_UNPOISON(data + h->size, bytes - h->size);
    } else {
        QV_POISON(data + bytes, h->size - bytes);
    }
    // Bytes regained within capacity may still hold old data, so zeroing is explicit here.
    if (zero && bytes > h->size) std::memset(data + h->size, 0, bytes - h->size);
    h->size = bytes;
    return true;
}

bool IsProcessHeap(HANDLE heap) { return heap == &gProcessHeap; }

}  // namespace

HANDLE GetProcessHeap() { return &gProcessHeap; }

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
    if (!IsProcessHeap(heap)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    LPVOID p = Allocate(bytes, (flags & HEAP_ZERO_MEMORY) != 0);
    if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return p;
}

LPVOID HeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T bytes) {
    if (!IsProcessHeap(heap) || !block) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Header* h = HeaderOf(block);
    const bool zero = (flags & HEAP_ZERO_MEMORY) != 0;
    // This also runs when shrinking, and a failing munmap simply falls through to moving.
    if (ResizeInPlace(h, bytes, zero)) return block;
    if (flags & HEAP_REALLOC_IN_PLACE_ONLY) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    LPVOID moved = Allocate(bytes, zero);
    if (!moved) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Copies the smaller of the old and new sizes. If Allocate fails first, the old block is left
    // untouched.
    std::memcpy(moved, block, h->size < bytes ? h->size : bytes);
    Release(h);
    return moved;
}

BOOL HeapFree(HANDLE heap, DWORD, LPVOID block) {
    if (!IsProcessHeap(heap)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A null block is accepted and does nothing.
    if (block) Release(HeaderOf(block));
    return TRUE;
}

SIZE_T HeapSize(HANDLE heap, DWORD, LPCVOID block) {
    if (!IsProcessHeap(heap) || !block) return SIZE_T(-1);
    return HeaderOf(block)->size;
}
