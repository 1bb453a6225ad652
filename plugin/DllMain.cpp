// Windows entry of the module library.
#include <windows.h>

// The module keeps no per-thread state, so thread attach and detach
// notifications are turned off as soon as the process loads it.
extern "C" BOOL WINAPI DllMain(HINSTANCE hModule, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(hModule);
    }
    return TRUE;
}
