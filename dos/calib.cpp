// Test-only: runs 40 x 65,535 iterations of a two-instruction loop (DEC CX, JNZ), about
// 5.24 million instructions, so that RUNTEST's ticks around it tell how many instructions
// the emulator runs per tick.
#include "spin.h"

int main()
{
    SpinLoop();
    return 0;
}
