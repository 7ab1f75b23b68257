/* Declarations that ggml's CPU code uses on Windows and that Debian's MinGW-w64 headers (version
 * 10) do not have yet; forced into ggml's CPU targets by the Windows build. The values are the
 * system's own, so the calls mean what they mean with the vendor's headers. */
#include <windows.h>

#ifndef THREAD_POWER_THROTTLING_CURRENT_VERSION
typedef struct _THREAD_POWER_THROTTLING_STATE {
    ULONG Version;
    ULONG ControlMask;
    ULONG StateMask;
} THREAD_POWER_THROTTLING_STATE;
#define THREAD_POWER_THROTTLING_CURRENT_VERSION 1
#define THREAD_POWER_THROTTLING_EXECUTION_SPEED 0x1
#endif
