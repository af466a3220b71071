; LEAVE.COM: takes conventional memory so that the largest free block DOS has left is
; BYTES (rounded down to a paragraph), for runs that must find little memory free.
;
;   LEAVE BYTES               stays resident, holding the rest, until DOS ends
;   LEAVE BYTES PROGRAM [TAIL] holds the rest only while it runs PROGRAM, then writes
;                             "loaded" (PROGRAM ran) or "not loaded, DOS error N" (its
;                             hexadecimal code: 8 is too little memory) to standard output
;
; The size is what 48h would hand out, the block's own header not counted, and the
; environment copy DOS makes for the next program comes out of it. Fewer bytes free than
; BYTES: a line on standard output and errorlevel 1, nothing held.
        cpu     8086
        org     100h

start:
        mov     sp, stack_top
        mov     si, 81h
        call    skip
        xor     ax, ax                  ; DX:AX, the number
        xor     dx, dx
        mov     cx, 0
.digit: mov     bl, [si]
        sub     bl, '0'
        cmp     bl, 9
        ja      .number_end
        ; DX:AX = DX:AX * 10 + BL
        push    bx
        mov     bx, dx
        mov     di, ax
        shl     di, 1
        rcl     bx, 1                   ; *2
        mov     [tmp_lo], di
        mov     [tmp_hi], bx
        shl     di, 1
        rcl     bx, 1
        shl     di, 1
        rcl     bx, 1                   ; *8
        add     di, [tmp_lo]
        adc     bx, [tmp_hi]            ; *10
        pop     ax
        xor     ah, ah
        add     di, ax
        adc     bx, 0
        mov     ax, di
        mov     dx, bx
        inc     si
        inc     cx
        jmp     .digit
.number_end:
        test    cx, cx
        jz      usage
        cmp     dx, 0Fh                 ; a paragraph count must fit 16 bits
        ja      usage
        ; paragraphs = DX:AX / 16
        mov     cl, 4
        shr     ax, cl
        mov     cl, 12
        shl     dx, cl
        or      ax, dx
        mov     [paras], ax
        call    skip
        cmp     byte [si], 0Dh
        je      resident

        ; PROGRAM: its name ends with a NUL; the rest of the line is its tail.
        mov     [prog_name], si
.name:  mov     al, [si]
        cmp     al, ' '
        je      .name_end
        cmp     al, 0Dh
        je      .name_end
        inc     si
        jmp     .name
.name_end:
        mov     bl, al
        mov     byte [si], 0
        mov     di, child_tail + 1
        xor     cx, cx
        cmp     bl, 0Dh
        je      .tail_end
        inc     si
.tail:  mov     al, [si]
        cmp     al, 0Dh
        je      .tail_end
        mov     [di], al
        inc     di
        inc     si
        inc     cx
        jmp     .tail
.tail_end:
        mov     byte [di], 0Dh
        mov     [child_tail], cl

        mov     bx, (image_end - start + 100h + 15) / 16
        mov     ah, 4Ah                 ; keep only this image
        int     21h
        jc      too_little
        mov     bx, 0FFFFh
        mov     ah, 48h                 ; the largest block: BX
        int     21h
        mov     ax, bx
        sub     ax, [paras]
        jb      too_little
        cmp     ax, 2                   ; a filler needs its header and a paragraph
        jb      .run
        dec     ax
        mov     bx, ax
        mov     ah, 48h
        int     21h
        jc      too_little
.run:   mov     [param + 4], cs
        mov     [param + 8], cs
        mov     [param + 12], cs
        mov     dx, [prog_name]
        mov     bx, param
        mov     ax, 4B00h
        push    cs
        pop     es
        int     21h
        cli
        mov     bx, cs
        mov     ss, bx
        mov     sp, stack_top
        sti
        mov     ds, bx
        mov     es, bx
        jc      .not_loaded
        mov     dx, loaded_text
        call    print
        mov     ax, 4C00h
        int     21h
.not_loaded:
        mov     di, error_code
        call    hex_byte
        mov     dx, not_loaded_text
        call    print
        mov     ax, 4C00h
        int     21h

resident:
        mov     ax, [2]                 ; the first segment past this block
        mov     bx, cs
        sub     ax, bx                  ; the block's paragraphs
        sub     ax, [paras]
        jb      too_little
        sub     ax, 1                   ; the header of the block left free
        jb      too_little
        cmp     ax, (image_end - start + 100h + 15) / 16
        jb      too_little
        mov     dx, ax
        mov     ax, 3100h
        int     21h

too_little:
        mov     dx, too_little_text
        call    print
        mov     ax, 4C01h
        int     21h

usage:  mov     dx, usage_text
        call    print
        mov     ax, 4C01h
        int     21h

; Skips blanks at SI.
skip:   cmp     byte [si], ' '
        jne     .done
        inc     si
        jmp     skip
.done:  ret

; Writes the $-ended text at DX to standard output.
print:  mov     ah, 09h
        int     21h
        ret

; Writes AL as two hexadecimal digits at DI.
hex_byte:
        mov     ah, al
        mov     cl, 4
        shr     al, cl
        call    .one
        mov     al, ah
        and     al, 0Fh
.one:   add     al, '0'
        cmp     al, '9'
        jbe     .put
        add     al, 'A' - '9' - 1
.put:   mov     [di], al
        inc     di
        ret

usage_text:      db "usage: LEAVE BYTES [PROGRAM [TAIL]]", 13, 10, "$"
too_little_text: db "LEAVE: fewer bytes free than asked", 13, 10, "$"
loaded_text:     db "loaded", 13, 10, "$"
not_loaded_text: db "not loaded, DOS error "
error_code:      db "00", 13, 10, "$"

paras:      dw 0
tmp_lo:     dw 0
tmp_hi:     dw 0
prog_name:  dw 0
param:      dw 0                        ; the environment: this one's
            dw child_tail, 0
            dw 5Ch, 0
            dw 6Ch, 0
child_tail: times 128 db 0
            times 256 db 0
stack_top:
image_end:
