; The boot sector of the unreal-mode test image: loads the 17 sectors after it on the
; first track of the floppy to 1000h:0000h and starts them there, DS, ES and SS on the
; same segment, SP at its top. The harness reports through COM1 from then on; a read
; that fails here halts with "boot: read failed" on COM1.
bits 16
org 0x7C00
    cli
    xor ax, ax
    mov ss, ax
    mov sp, 0x7C00
    sti
    cld
    mov ax, 0x1000
    mov es, ax
    xor bx, bx
    mov ax, 0x0211          ; read 17 sectors
    mov cx, 0x0002          ; cylinder 0, sector 2
    xor dh, dh              ; head 0, DL the boot drive
    int 0x13
    jc failed
    mov ax, 0x1000
    mov ds, ax
    mov es, ax
    cli
    mov ss, ax
    xor sp, sp
    sti
    jmp 0x1000:0
failed:
    mov si, message
    mov dx, 0x3F8
.next:
    lodsb
    test al, al
    jz .halt
    out dx, al
    jmp .next
.halt:
    cli
    hlt
    jmp .halt
message: db "boot: read failed", 13, 10, 0
    times 510 - ($ - $$) db 0
    dw 0xAA55
