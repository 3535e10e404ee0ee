// Test-only: the calibration loop of the DOS helpers, 40 x 65,535 iterations of a
// two-instruction loop (DEC CX, JNZ): about 5,242,800 instructions, so that a timing of it
// tells how many instructions the emulator runs in that time.
#ifndef KAMBIO_DOS_SPIN_H
#define KAMBIO_DOS_SPIN_H

void SpinLoop();
#pragma aux SpinLoop = \
    "mov dx, 40"       \
    "outer: mov cx, 0FFFFh" \
    "inner: dec cx"    \
    "jnz inner"        \
    "dec dx"           \
    "jnz outer"        \
    modify [cx dx];

#endif
