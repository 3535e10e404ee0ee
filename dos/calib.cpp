// Test-only: runs 40 x 65,535 iterations of a two-instruction loop (DEC CX, JNZ), about
// 5.24 million instructions, so that RUNTEST's ticks around it tell how many instructions
// the emulator runs per tick.
void SpinLoop();
#pragma aux SpinLoop = \
    "mov dx, 40"       \
    "outer: mov cx, 0FFFFh" \
    "inner: dec cx"    \
    "jnz inner"        \
    "dec dx"           \
    "jnz outer"        \
    modify [cx dx];

int main()
{
    SpinLoop();
    return 0;
}
