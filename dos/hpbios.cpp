// Test-only TSR: answers the HP 100LX/200LX BIOS identification (INT 15h, AX=4DD4h) as a
// 200LX (BX=4850h, CX=0102h, DH=1) and passes every other INT 15h call on.
#include <dos.h>
#include <i86.h>

static void(__interrupt __far* previous)();

static void __interrupt __far Identify(union INTPACK r)
{
    if (r.w.ax == 0x4DD4) {
        r.w.bx = 0x4850;
        r.w.cx = 0x0102;
        r.h.dh = 1;
        return;
    }
    _chain_intr(previous);
}

int main()
{
    previous = _dos_getvect(0x15);
    _dos_setvect(0x15, reinterpret_cast<void(__interrupt __far*)()>(Identify));
    _dos_keep(0, 0x1000);   // code, data and stack of this small program; never returns
}
