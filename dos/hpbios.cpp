// Test-only TSR: answers the HP 100LX/200LX BIOS identification (INT 15h, AX=4DD4h) as a
// 200LX (BX=4850h, CX=0102h, DH=1), counts the DOS reads (INT 21h, AH=3Fh) and gives the
// count on INT 15h, AX=4DD5h (DX:AX); every other call is passed on.
#include <dos.h>
#include <i86.h>

static void(__interrupt __far* previous15)();
static void(__interrupt __far* previous21)();
static unsigned long reads = 0;

static void __interrupt __far Identify(union INTPACK r)
{
    if (r.w.ax == 0x4DD4) {
        r.w.bx = 0x4850;
        r.w.cx = 0x0102;
        r.h.dh = 1;
        return;
    }
    if (r.w.ax == 0x4DD5) {
        r.w.ax = static_cast<unsigned short>(reads & 0xFFFF);
        r.w.dx = static_cast<unsigned short>(reads >> 16);
        return;
    }
    _chain_intr(previous15);
}

static void __interrupt __far CountReads(union INTPACK r)
{
    if (r.h.ah == 0x3F)
        reads++;
    _chain_intr(previous21);
}

int main()
{
    previous15 = _dos_getvect(0x15);
    previous21 = _dos_getvect(0x21);
    _dos_setvect(0x15, reinterpret_cast<void(__interrupt __far*)()>(Identify));
    _dos_setvect(0x21, reinterpret_cast<void(__interrupt __far*)()>(CountReads));
    _dos_keep(0, 0x1000);   // code, data and stack of this small program; never returns
}
