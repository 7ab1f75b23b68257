/* The compiler's tile load and store macros (before version 13) pass the row stride as `long`,
 * which is 32 bits on Windows, so the assembler is handed a 32-bit index register beside a 64-bit
 * base and refuses it. Forced into ggml's CPU variant with tile instructions by the Windows build,
 * these are the same instructions with a pointer-sized stride, as later compilers define them. */
#if defined(__AMX_TILE__) && defined(__GNUC__) && __GNUC__ < 13
#include <immintrin.h>
#undef _tile_loadd_internal
#define _tile_loadd_internal(dst, base, stride)                                                          \
    __asm__ volatile("{tileloadd\t(%0,%1,1), %%tmm" #dst "|tileloadd\t%%tmm" #dst ", [%0+%1*1]}" ::"r"(  \
                         (const void *)(base)),                                                          \
                     "r"((__PTRDIFF_TYPE__)(stride)))
#undef _tile_stream_loadd_internal
#define _tile_stream_loadd_internal(dst, base, stride)                                                   \
    __asm__ volatile("{tileloaddt1\t(%0,%1,1), %%tmm" #dst "|tileloaddt1\t%%tmm" #dst                   \
                     ", [%0+%1*1]}" ::"r"((const void *)(base)),                                         \
                     "r"((__PTRDIFF_TYPE__)(stride)))
#undef _tile_stored_internal
#define _tile_stored_internal(src, base, stride)                                                         \
    __asm__ volatile("{tilestored\t%%tmm" #src ", (%0,%1,1)|tilestored\t[%0+%1*1], %%tmm" #src "}" ::"r"( \
                         (void *)(base)),                                                                \
                     "r"((__PTRDIFF_TYPE__)(stride))                                                     \
                     : "memory")
#endif
