// The registry: one SQLite database in the device root ("registry.db"),
// shared by every program of the terminal. Keys are paths under a hive,
// compared case-insensitively; values keep their type and exact bytes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/wintypes.h"

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000u));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u));
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000003u));

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD KEY_QUERY_VALUE = 0x0001;
constexpr DWORD KEY_SET_VALUE = 0x0002;
constexpr DWORD KEY_READ = 0x20019;
constexpr DWORD KEY_WRITE = 0x20006;
constexpr DWORD KEY_ALL_ACCESS = 0xF003F;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;
// A value written through a handle whose key another program deleted.
constexpr DWORD ERROR_KEY_DELETED = 1018;

// The result codes are the terminal's error numbers (0 success, 2 not found, ...).
LONG RegOpenKeyExW(HKEY hRoot, const WCHAR* pszSubKey, DWORD dwOptions, DWORD samDesired, HKEY* phKey);
LONG RegCreateKeyExW(HKEY hRoot, const WCHAR* pszSubKey, DWORD dwReserved, WCHAR* pszClass, DWORD dwOptions,
                     DWORD samDesired, void* pSecurity, HKEY* phKey, DWORD* pdwDisposition);
LONG RegQueryValueExW(HKEY hKey, const WCHAR* pszValue, DWORD* pdwReserved, DWORD* pdwType, BYTE* pData,
                      DWORD* pcbData);
LONG RegSetValueExW(HKEY hKey, const WCHAR* pszValue, DWORD dwReserved, DWORD dwType, const BYTE* pData, DWORD cbData);
LONG RegDeleteValueW(HKEY hKey, const WCHAR* pszValue);
LONG RegCloseKey(HKEY hKey);

// For the tools: whole-registry operations on the same database.
struct RegistryValue {
    std::string strHive;   // "HKLM", "HKCU", ...
    std::u16string strKey; // "SOFTWARE\KELVAR\PRODUCT"
    std::u16string strName;
    DWORD dwType = REG_NONE;
    std::string bytes;
};
// The values of a key and of every key below it, in hive, key and name order;
// a null root lists every hive. Empty, with *pnError set, when the database
// cannot be read.
std::vector<RegistryValue> RegistryListValues(HKEY hRoot, const std::u16string& strKeyPrefix, LONG* pnError = nullptr);
// Deletes a key with its values and every key below it; 2 when it is missing.
LONG RegistryDeleteKey(HKEY hRoot, const std::u16string& strKey);
// "HKLM" / "HKEY_LOCAL_MACHINE" and so on; null when the name is unknown.
HKEY RegistryHiveByName(const std::string& strName);
// How long a call waits for another program's write to finish before it
// gives up with an error (5000 ms unless changed).
void RegistrySetBusyTimeout(int nMilliseconds);
