; The boot sector of the unreal-mode test image: loads the 40 sectors after it on the
; boot disk (a floppy, or the same image as a hard disk) to 1000h:0000h, one at a time
; by the geometry the BIOS reports, and starts them there, DS, ES and SS on the same
; segment, SP at its top. The harness reports through COM1 from then on; a read that
; fails here halts with "boot: read failed" on COM1.
bits 16
cpu 386
org 0x7C00
sectors equ 40
    cli
    xor ax, ax
    mov ss, ax
    mov sp, 0x7C00
    mov ds, ax
    sti
    cld
    mov [drive], dl
    mov ah, 0x08            ; the geometry: sectors a track in CL, the last head in DH
    int 0x13
    jc failed
    and cx, 0x3F
    mov [track], cx
    movzx dx, dh
    inc dx
    mov [heads], dx
    mov ax, 0x1000
    mov es, ax
    xor bx, bx
    mov si, 1
.sector:
    mov ax, si
    xor dx, dx
    div word [track]        ; AX the track, DX the sector less one
    mov cl, dl
    inc cl
    xor dx, dx
    div word [heads]        ; AX the cylinder, DX the head
    mov ch, al
    shl ah, 6
    or cl, ah
    mov dh, dl
    mov dl, [drive]
    mov ax, 0x0201
    int 0x13
    jc failed
    add bx, 512
    inc si
    cmp si, sectors + 1
    jb .sector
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
drive: db 0
track: dw 0
heads: dw 0
    times 510 - ($ - $$) db 0
    dw 0xAA55
