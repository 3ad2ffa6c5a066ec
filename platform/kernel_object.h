// Kernel objects behind HANDLE values: open files and devices, started
// processes, mutexes and snapshots. CloseHandle deletes the object.
#pragma once

#include "platform/wintypes.h"

class KernelObject {
public:
    virtual ~KernelObject() = default;
};

inline HANDLE ToHandle(KernelObject* pObject) { return static_cast<HANDLE>(pObject); }
inline KernelObject* FromHandle(HANDLE h)
{
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return nullptr;
    return static_cast<KernelObject*>(h);
}

BOOL CloseHandle(HANDLE hObject);
DWORD GetLastError();
void SetLastError(DWORD dwError);
