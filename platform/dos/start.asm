; The daily program's start (KAMBIO.EXE, of the small model): what the C library's start
; did that this program needs, and nothing more. It takes the data segment as the stack's,
; gives DOS back the memory above the stack (the heap grows into it again as it needs,
; platform/dos/heap.cpp), clears the static data a word at a time, copies the command tail
; and the program's path to the foot of the stack, has them made the arguments
; (arguments.cpp), and runs main. exit ends the process with its status: nothing in the
; program registers work for its end, and DOS closes the files.
; The companion, of the large model, keeps the C library's start.

        .186
        name    start

        extrn   main_           : near
        extrn   SplitArguments_ : near
        extrn   _programArguments : word
        extrn   _edata          : byte
        extrn   _end            : byte

DGROUP  group   _NULL, _AFTERNULL, CONST, CONST2, _DATA, XIB, XI, XIE, YIB, YI, YIE, DATA, _BSS, STACK

; The start comes first in the code (BEGTEXT: the link orders it first), so that no
; function the program calls through an address begins at offset 0; and a word of nothing
; comes first in the data: no address of either is the null pointer.
BEGTEXT segment word public 'CODE'
BEGTEXT ends

_TEXT   segment word public 'CODE'
_TEXT   ends

_NULL   segment para public 'BEGDATA'
        dw      0
_NULL   ends
_AFTERNULL segment word public 'BEGDATA'
_AFTERNULL ends
CONST   segment word public 'DATA'
CONST   ends
CONST2  segment word public 'DATA'
CONST2  ends
_DATA   segment word public 'DATA'
; The program's segment prefix, and the stack's top, where the heap begins (heap.cpp). They
; are set before the static data are cleared, so they are not among them.
        public  __psp, __curbrk
__psp   dw      0
__curbrk dw     0
; The argument count, which the compiler has main's module name (for the C library, whose
; argument reading it would bring in).
        public  __argc
__argc  dw      0
_DATA   ends
XIB     segment word public 'DATA'
XIB     ends
XI      segment word public 'DATA'
XI      ends
XIE     segment word public 'DATA'
XIE     ends
YIB     segment word public 'DATA'
YIB     ends
YI      segment word public 'DATA'
YI      ends
YIE     segment word public 'DATA'
YIE     ends
DATA    segment word public 'DATA'
DATA    ends
_BSS    segment word public 'BSS'
_BSS    ends
STACK   segment para stack 'STACK'
STACK   ends

BEGTEXT segment
        assume  cs:BEGTEXT, ds:nothing, es:DGROUP, ss:nothing

        public  _cstart_
_cstart_:
        sti
        mov     cx, DGROUP
        mov     es, cx                  ; DS stays the PSP's until the path is read
        mov     es:__psp, ds
        ; The stack: from the first paragraph after the static data, as long as DOS's start
        ; made SP; its top is where the heap will begin.
        mov     bx, offset DGROUP:_end
        add     bx, 15
        and     bl, 0F0h
        mov     di, bx                  ; the stack's foot
        add     bx, sp
        add     bx, 15
        and     bl, 0F0h
        mov     ss, cx
        mov     sp, bx
        mov     es:__curbrk, bx
        ; The memory above the stack back to DOS (the loader gave the program all it had).
        shr     bx, 4
        add     bx, cx
        mov     ax, ds
        sub     bx, ax                  ; paragraphs from the PSP to the stack's top
        push    ds
        pop     es
        mov     ah, 4Ah
        int     21h
        mov     es, cx
        ; The static data cleared, before anything is put at the stack's foot (a last odd
        ; byte's word reaches no further than that foot).
        push    di
        mov     di, offset DGROUP:_edata
        mov     cx, offset DGROUP:_end
        sub     cx, di
        inc     cx
        shr     cx, 1
        xor     ax, ax
        cld
        rep     stosw
        pop     di
        ; The command tail, ended by a zero (its blanks are SplitArguments' to skip).
        push    di
        mov     si, 81h
        mov     cl, ds:[80h]
        xor     ch, ch
        rep     movsb
        xor     al, al
        stosb
        ; The program's path, after the environment's strings and their count (DOS 3 and
        ; later); an empty text before.
        push    di
        mov     ah, 30h
        int     21h
        cmp     al, 3
        jb      no_path
        mov     ds, ds:[2Ch]
        xor     si, si
next_string:
        cmp     byte ptr [si], 0
        je      strings_end
to_string_end:
        lodsb
        or      al, al
        jnz     to_string_end
        jmp     next_string
strings_end:
        add     si, 3                   ; the environment's last zero and the count
copy_path:
        lodsb
        stosb
        or      al, al
        jnz     copy_path
        jmp     short path_copied
no_path:
        xor     al, al
        stosb
path_copied:
        push    es
        pop     ds
        assume  ds:DGROUP
        pop     dx                      ; the path
        pop     ax                      ; the tail
        xor     bp, bp
        call    SplitArguments_
        mov     __argc, ax
        mov     dx, _programArguments
        call    main_
        ; main's status falls through to exit

; exit(status): the process ends, with status's low byte as its return code.
        public  exit_
exit_:
        mov     ah, 4Ch
        int     21h

BEGTEXT ends

        end     _cstart_
