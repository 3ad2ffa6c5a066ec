/*
 * CloseHandle deletes the object a handle points to; a null or invalid handle instead sets this
 * thread's last error and returns FALSE.
 */
#include "platform/kernel_object.h"

namespace {
thread_local DWORD t_dwLastError = ERROR_SUCCESS;
}

BOOL CloseHandle(HANDLE hObject)
{
    KernelObject* pObject = FromHandle(hObject);
    if (pObject == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete pObject;
    return TRUE;
}

DWORD GetLastError() { return t_dwLastError; }
void SetLastError(DWORD dwError) { t_dwLastError = dwError; }
