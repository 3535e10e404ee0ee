// The BIOS and DOS interrupts the MS-DOS platform calls, each as its own inline
// instruction sequence: the registers it takes and gives, and nothing of the C library's
// general interrupt call (int86, intdos), which would bring its register-block copying
// into the program for a dozen calls.
#ifndef KAMBIO_DOS_INTERRUPTS_H
#define KAMBIO_DOS_INTERRUPTS_H

#include <stdint.h>

// INT 21h AX=4400h, the device information of a handle: DX in the high word, and in the
// low word 0, or FFFFh when the call failed.
uint32_t DeviceInformation(uint16_t handle);
#pragma aux DeviceInformation = \
    "mov ax, 4400h"             \
    "int 21h"                   \
    "sbb ax, ax"                \
    __parm [__bx] __value [__dx __ax] __modify [__ax __dx];

// INT 21h AX=4406h, the input status of a handle: AL, FFh when it is ready (a file not
// at its end, a device with a character).
uint8_t InputStatus(uint16_t handle);
#pragma aux InputStatus = \
    "mov ax, 4406h"       \
    "int 21h"             \
    __parm [__bx] __value [__al] __modify [__ax];

// INT 21h AH=07h, a character from standard input without echo; AH=0Bh, nonzero when
// one is waiting.
uint8_t ReadInputCharacter();
#pragma aux ReadInputCharacter = \
    "mov ah, 07h"                \
    "int 21h"                    \
    __value [__al] __modify [__ax];

uint8_t InputCharacterWaiting();
#pragma aux InputCharacterWaiting = \
    "mov ah, 0Bh"                   \
    "int 21h"                       \
    __value [__al] __modify [__ax];

// INT 10h AH=0Eh, the BIOS's teletype output of a character, in light grey on page 0.
void TeletypeCharacter(char c);
#pragma aux TeletypeCharacter = \
    "mov ah, 0Eh"               \
    "mov bx, 0007h"             \
    "int 10h"                   \
    __parm [__al] __modify [__ax __bx];

// INT 15h AX=4DD4h with BX, CX and DX 0, the HP palmtop identification: BX, CX and DH as
// the BIOS leaves them, into the three fields at to (two words and a byte), a far address
// in either program's model.
void IdentifyMachine(void __far* to);
#pragma aux IdentifyMachine = \
    "push es"                 \
    "push di"                 \
    "mov ax, 4DD4h"           \
    "xor bx, bx"              \
    "xor cx, cx"              \
    "xor dx, dx"              \
    "int 15h"                 \
    "pop di"                  \
    "pop es"                  \
    "mov es:[di], bx"         \
    "mov es:[di+2], cx"       \
    "mov es:[di+4], dh"       \
    __parm [__es __di] __modify [__ax __bx __cx __dx];

// INT 16h AH=02h, the keyboard's shift flags: AL.
uint8_t KeyboardShiftFlags();
#pragma aux KeyboardShiftFlags = \
    "mov ah, 02h"                \
    "int 16h"                    \
    __value [__al] __modify [__ax];

// INT 09h, the keyboard's own interrupt routine, as if a key had come in.
void RunKeyboardInterrupt();
#pragma aux RunKeyboardInterrupt = \
    "int 09h"                      \
    __modify [__ax __bx __cx __dx __si __di __es];

// INT 5Fh, the palmtop's display service, with AX to DX: AX as it leaves it.
uint16_t CallDisplayService(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx);
#pragma aux CallDisplayService = \
    "push bp"                    \
    "int 5Fh"                    \
    "pop bp"                     \
    __parm [__ax] [__bx] [__cx] [__dx] __value [__ax] __modify [__ax __bx __cx __dx __si __di __es];

// INT 21h AX=4B00h, load and run the program at path with the parameter block at block
// (both in DGROUP: only the daily program, of the small model, calls it): 0 when it ran,
// else DOS's error (2: no such file, 8: not enough memory). DOS 3 and later keep SS:SP
// across the call, not the other registers, so DS and BP are kept on the stack.
uint16_t ExecuteProgram(const char* path, void* block);
#pragma aux ExecuteProgram = \
    "push ds"                \
    "push bp"                \
    "push ds"                \
    "pop es"                 \
    "mov ax, 4B00h"          \
    "int 21h"                \
    "pop bp"                 \
    "pop ds"                 \
    "sbb cx, cx"             \
    "and ax, cx"             \
    __parm [__dx] [__bx] __value [__ax] __modify [__ax __bx __cx __dx __si __di __es];

// INT 21h AH=4Dh, the return code of the program that ran last: AL.
uint8_t LastReturnCode();
#pragma aux LastReturnCode = \
    "mov ah, 4Dh"            \
    "int 21h"                \
    __value [__al] __modify [__ax];

// INT 21h AH=48h, paragraphs of memory: their segment, or 0 when DOS has not that many.
uint16_t TakeParagraphs(uint16_t count);
#pragma aux TakeParagraphs = \
    "mov ah, 48h"            \
    "int 21h"                \
    "sbb bx, bx"             \
    "not bx"                 \
    "and ax, bx"             \
    __parm [__bx] __value [__ax] __modify [__ax __bx];

// INT 21h AH=49h, gives the paragraphs at segment back.
void GiveParagraphs(uint16_t segment);
#pragma aux GiveParagraphs = \
    "push es"                \
    "mov es, ax"             \
    "mov ah, 49h"            \
    "int 21h"                \
    "pop es"                 \
    __parm [__ax] __modify [__ax];

// ---- Files: DOS's handle calls, for both programs (a name or a buffer is passed as a far
// address, which a near one becomes) ----

// INT 21h with AX, BX and CX, and DS:DX at a name or a buffer: AX as DOS leaves it (a
// handle, a count, DOS's error) in the low word, and in the high word 0, or FFFFh when the
// call failed. Open (3D00h), create (3Ch, 5Bh), delete (41h), read (3Fh), write (40h),
// close (3Eh) and commit (68h) are this one call.
uint32_t CallDosAt(uint16_t ax, uint16_t bx, uint16_t cx, const void __far* at);
#pragma aux CallDosAt = \
    "push ds"           \
    "push es"           \
    "pop ds"            \
    "int 21h"           \
    "pop ds"            \
    "sbb dx, dx"        \
    __parm [__ax] [__bx] [__cx] [__es __dx] __value [__dx __ax] __modify [__ax __bx __cx __dx __es];
// Its AX for each of those calls.
const uint16_t OpenForReading = 0x3D00;
const uint16_t CreateFile = 0x3C00;      // CX: the attributes, 0 for an ordinary file
const uint16_t CreateNewFile = 0x5B00;   // fails when the name is taken
const uint16_t DeleteFile = 0x4100;
const uint16_t ReadHandle = 0x3F00;      // BX: the handle, CX: the count
const uint16_t WriteHandle = 0x4000;
const uint16_t CloseHandle = 0x3E00;
const uint16_t CommitHandle = 0x6800;

// INT 21h AX=4300h, the attributes of the file or folder name: CX in the low word and 0 in
// the high word, or DOS's error and FFFFh.
uint32_t FileAttributes(const char __far* name);
#pragma aux FileAttributes = \
    "push ds"                \
    "push es"                \
    "pop ds"                 \
    "mov ax, 4300h"          \
    "int 21h"                \
    "pop ds"                 \
    "sbb dx, dx"             \
    "and ax, dx"             \
    "not dx"                 \
    "and cx, dx"             \
    "or ax, cx"              \
    "not dx"                 \
    __parm [__es __dx] __value [__dx __ax] __modify [__ax __cx __dx __es];

// INT 21h AH=42h, a handle's place set to offset from its start (AL=0) or its end (AL=2):
// the new place, or -1 when the call failed.
int32_t MoveFilePlace(uint16_t handle, uint16_t how, uint32_t offset);
#pragma aux MoveFilePlace = \
    "mov ah, 42h"           \
    "int 21h"               \
    "sbb cx, cx"            \
    "or ax, cx"             \
    "or dx, cx"             \
    __parm [__bx] [__ax] [__cx __dx] __value [__dx __ax] __modify [__ax __cx __dx];

// INT 21h AH=56h, the file from renamed to, on the same drive: 0, or DOS's error.
uint16_t RenameFile(const char __far* from, const char __far* to);
#pragma aux RenameFile = \
    "push ds"            \
    "mov ds, cx"         \
    "mov ah, 56h"        \
    "int 21h"            \
    "pop ds"             \
    "sbb cx, cx"         \
    "and ax, cx"         \
    __parm [__cx __dx] [__es __di] __value [__ax] __modify [__ax __cx];

// INT 21h AH=4Ah, the memory block at segment made paragraphs long: 0, or DOS's error.
uint16_t ResizeMemory(uint16_t segment, uint16_t paragraphs);
#pragma aux ResizeMemory = \
    "push es"              \
    "mov es, ax"           \
    "mov ah, 4Ah"          \
    "int 21h"              \
    "pop es"               \
    "sbb bx, bx"           \
    "and ax, bx"           \
    __parm [__ax] [__bx] __value [__ax] __modify [__ax __bx];

// OUT to port 60h: the keyboard controller's data port.
void WriteKeyboardPort(uint8_t value);
#pragma aux WriteKeyboardPort = \
    "out 60h, al"               \
    __parm [__al];

#endif
