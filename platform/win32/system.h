// The Win32 API the Windows platform calls (win32/files.cpp, win32/console.cpp,
// win32/signals.cpp). A Windows compiler (mingw-w64) takes it from <windows.h>. Any other
// compiler gets the declarations of just those calls, types and constants, so that the
// platform's files build with every compiler of the project's C++ subset (Open Watcom's
// 16-bit one checks them); such a build is never linked.
#ifndef KAMBIO_WIN32_SYSTEM_H
#define KAMBIO_WIN32_SYSTEM_H

#if defined(_WIN32)

#include <windows.h>

#else

#include <stdint.h>

#define WINAPI

typedef int BOOL;
typedef unsigned short WORD;
// At least 32 bits with every compiler, which GENERIC_READ's top bit needs where int has 16.
typedef unsigned long DWORD;
typedef long LONG;
typedef void* HANDLE;

const BOOL FALSE = 0;
const BOOL TRUE = 1;

// Signed 64 bits, so SeekBinaryEnd can compare a length with 0x7FFFFFFF before it narrows it to
// int32_t.
struct LARGE_INTEGER {
    int64_t QuadPart;
};
struct COORD {
    short X;
    short Y;
};
// Right and Bottom lie inside the window: Left 0 and Right 79 make 80 columns.
struct SMALL_RECT {
    short Left;
    short Top;
    short Right;
    short Bottom;
};
struct CONSOLE_SCREEN_BUFFER_INFO {
    COORD dwSize;
    COORD dwCursorPosition;
    WORD wAttributes;
    SMALL_RECT srWindow;
    COORD dwMaximumWindowSize;
};
struct KEY_EVENT_RECORD {
    BOOL bKeyDown;
    WORD wRepeatCount;
    WORD wVirtualKeyCode;
    WORD wVirtualScanCode;
    union {
        wchar_t UnicodeChar;
        char AsciiChar;
    } uChar;
    DWORD dwControlKeyState;
};
// EventType tells which member of Event is filled: KeyEvent holds a key only when it is KEY_EVENT.
struct INPUT_RECORD {
    WORD EventType;
    union {
        KEY_EVENT_RECORD KeyEvent;
    } Event;
};
// The system calls the handler on a thread of its own, beside the running program; FALSE passes
// the event to the next handler.
typedef BOOL (WINAPI* PHANDLER_ROUTINE)(DWORD event);

// What CreateFileW gives on failure; CreateMutexW gives null instead, so the two need different
// tests.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(-1))
// Every bit is set, so it must be ruled out before a bit is tested: it would pass for a folder and
// for read-only.
const DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFUL;
const DWORD GENERIC_READ = 0x80000000UL;
const DWORD GENERIC_WRITE = 0x40000000UL;
const DWORD FILE_SHARE_READ = 1, FILE_SHARE_WRITE = 2, FILE_SHARE_DELETE = 4;
const DWORD CREATE_NEW = 1, CREATE_ALWAYS = 2, OPEN_EXISTING = 3;
// NORMAL is valid only alone. CopyModeNative turns 0x21 into 0x20, but 0x01 leaves no kept bit and
// becomes 0x80.
const DWORD FILE_ATTRIBUTE_READONLY = 0x01, FILE_ATTRIBUTE_HIDDEN = 0x02, FILE_ATTRIBUTE_SYSTEM = 0x04,
            FILE_ATTRIBUTE_DIRECTORY = 0x10, FILE_ATTRIBUTE_ARCHIVE = 0x20, FILE_ATTRIBUTE_NORMAL = 0x80;
const DWORD FILE_BEGIN = 0, FILE_CURRENT = 1, FILE_END = 2;
// Without REPLACE_EXISTING a move fails when the target file exists, as in RenameNative;
// ReplaceNative passes both flags.
const DWORD MOVEFILE_REPLACE_EXISTING = 0x01, MOVEFILE_WRITE_THROUGH = 0x08;
const DWORD ERROR_FILE_NOT_FOUND = 2, ERROR_PATH_NOT_FOUND = 3, ERROR_HANDLE_DISK_FULL = 39, ERROR_DISK_FULL = 112;
// ABANDONED means the last owner ended without releasing the mutex; the waiter owns it all the
// same, so HoldRunLock accepts both.
const DWORD WAIT_OBJECT_0 = 0, WAIT_ABANDONED = 0x80;
const DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10), STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
const DWORD FILE_TYPE_PIPE = 3;
const WORD KEY_EVENT = 1, VK_LEFT = 0x25;
const DWORD CTRL_C_EVENT = 0, CTRL_BREAK_EVENT = 1, CTRL_CLOSE_EVENT = 2;
const unsigned CP_ACP = 0;

HANDLE CreateFileW(const wchar_t* name, DWORD access, DWORD share, void* security, DWORD creation, DWORD flags,
                   HANDLE model);
BOOL CloseHandle(HANDLE handle);
// Success with a count of 0 is the end of the file, where ReadBinary stops with what it has.
BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* done, void* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* done, void* overlapped);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* at, DWORD method);
BOOL FlushFileBuffers(HANDLE file);
DWORD GetFileAttributesW(const wchar_t* name);
BOOL SetFileAttributesW(const wchar_t* name, DWORD attributes);
BOOL DeleteFileW(const wchar_t* name);
BOOL MoveFileExW(const wchar_t* from, const wchar_t* to, DWORD flags);
DWORD GetFullPathNameW(const wchar_t* name, DWORD room, wchar_t* full, wchar_t** part);
// When room is too small it returns the size needed, so WidePath refuses a length of room or more
// as well as 0.
DWORD GetCurrentDirectoryW(DWORD room, wchar_t* folder);
DWORD GetModuleFileNameW(HANDLE module, wchar_t* name, DWORD room);
DWORD GetLastError();
// A length of -1 converts up to and including the ending null; 0 means failure.
int MultiByteToWideChar(unsigned page, DWORD flags, const char* text, int length, wchar_t* wide, int room);
int WideCharToMultiByte(unsigned page, DWORD flags, const wchar_t* wide, int length, char* text, int room,
                        const char* unknown, BOOL* used);
HANDLE CreateMutexW(void* security, BOOL owned, const wchar_t* name);
BOOL ReleaseMutex(HANDLE mutex);
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
void Sleep(DWORD milliseconds);
HANDLE GetStdHandle(DWORD which);
DWORD GetFileType(HANDLE file);
BOOL GetConsoleMode(HANDLE console, DWORD* mode);
BOOL GetConsoleScreenBufferInfo(HANDLE console, CONSOLE_SCREEN_BUFFER_INFO* info);
BOOL GetNumberOfConsoleInputEvents(HANDLE console, DWORD* events);
BOOL ReadConsoleInputA(HANDLE console, INPUT_RECORD* records, DWORD count, DWORD* read);
BOOL PeekNamedPipe(HANDLE pipe, void* buffer, DWORD room, DWORD* read, DWORD* available, DWORD* left);
BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add);
void ExitProcess(unsigned status);

#endif

#endif
