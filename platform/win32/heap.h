// The process heap. Blocks come from malloc, large ones straight from mmap, so that a block
// shrunk in place gives its tail pages back at once. HeapReAlloc with
// HEAP_REALLOC_IN_PLACE_ONLY never moves a block: it shrinks it where it lies, grows it only
// within the room it already has, and otherwise fails and leaves it as it was.
#pragma once

#include "platform/win32/win32_types.h"

inline constexpr DWORD HEAP_NO_SERIALIZE = 0x00000001;
inline constexpr DWORD HEAP_GENERATE_EXCEPTIONS = 0x00000004;
inline constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;
inline constexpr DWORD HEAP_REALLOC_IN_PLACE_ONLY = 0x00000010;

HANDLE GetProcessHeap();
LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
LPVOID HeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T bytes);
BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block);
// The block's size as last allocated or re-allocated; (SIZE_T)-1 for a bad argument.
SIZE_T HeapSize(HANDLE heap, DWORD flags, LPCVOID block);
