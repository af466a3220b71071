; RUNKEYS.COM: runs a DOS program with a key script as its keyboard and, when the
; program has ended or asks for a key the script does not hold, writes what the screen
; shows to a file: the DOS half of a headless run under a real DOS such as DOSBox.
;
;   RUNKEYS KEYS DUMP PROGRAM [TAIL]
;
; The program's command tail is the first line of the file TAIL (none without it), so
; that words such as <NAME reach the program's own start-up, past the shell.
;
; KEYS holds at most 16 KB of key bytes as the stand-in's queue holds them (an extended
; key as 00h and its scan code); they are served through INT 16h, so the program's
; standard input stays the console and DOS reads them as typed keys. Before a keyboard
; read of INT 21h (01h, 07h, 08h) finds the script used up, the program is ended there,
; as the stand-in's headless run stops; the read after an extended key's 00h is DOS's
; own, from the scan code it keeps, and always goes on.
;
; DUMP then gets, in this order: "VDMP", the 4000 bytes of B800:0000, the cursor row and
; column, 1 when the program was waiting (0 when it ended), its return code, 64 bytes of
; the current directory (no leading backslash). Return code 0, or 3 when a file cannot
; be read or written or the program not run.
        cpu     386
        org     100h

start:
        mov     sp, stack_top
        mov     bx, (image_end - start + 100h + 15) / 16
        mov     ah, 4Ah                 ; keep only this image: room for the program
        int     21h
        jc      fail

        ; The tail: three names, then the program's own tail.
        mov     si, 81h
        call    take_word
        mov     [keys_name], di
        call    take_word
        mov     [dump_name], di
        call    take_word
        mov     [prog_name], di
        cmp     byte [di], 0
        je      fail
        call    take_word
        mov     [tail_name], di
        ; The program's tail: a blank, the first line of TAIL, CR; empty without TAIL.
        mov     byte [child_tail + 1], 0Dh
        cmp     byte [di], 0
        je      .read_keys
        mov     dx, di
        mov     ax, 3D00h
        int     21h
        jc      fail
        mov     bx, ax
        mov     ah, 3Fh
        mov     cx, 120
        mov     dx, child_tail + 2
        int     21h
        jc      fail
        push    ax
        mov     ah, 3Eh
        int     21h
        pop     cx
        mov     byte [child_tail + 1], ' '
        mov     di, child_tail + 2
        xor     bx, bx
.line:  cmp     bx, cx
        je      .line_end
        mov     al, [di + bx]
        cmp     al, 0Dh
        je      .line_end
        cmp     al, 0Ah
        je      .line_end
        inc     bx
        jmp     .line
.line_end:
        mov     byte [di + bx], 0Dh
        inc     bx                      ; the blank before the words
        mov     [child_tail], bl

.read_keys:
        mov     dx, [keys_name]
        mov     ax, 3D00h
        int     21h
        jc      fail
        mov     bx, ax
        mov     ah, 3Fh
        mov     cx, key_room
        mov     dx, keys
        int     21h
        jc      fail
        mov     [key_count], ax
        mov     ah, 3Eh
        int     21h

        ; Hook the keyboard and DOS.
        mov     ax, 3516h
        int     21h
        mov     [old16], bx
        mov     [old16 + 2], es
        mov     ax, 3521h
        int     21h
        mov     [old21], bx
        mov     [old21 + 2], es
        mov     ax, 3523h
        int     21h
        mov     [old23], bx
        mov     [old23 + 2], es
        push    cs
        pop     es
        mov     dx, int16
        mov     ax, 2516h
        int     21h
        mov     dx, int21
        mov     ax, 2521h
        int     21h
        mov     dx, int23                ; what the program inherits, as on MS-DOS
        mov     ax, 2523h
        int     21h

        ; Run the program.
        mov     [param + 4], cs
        mov     [param + 8], cs
        mov     [param + 12], cs
        mov     [saved_sp], sp
        mov     dx, [prog_name]
        mov     bx, param
        mov     ax, 4B00h
        int     21h
        cli
        mov     ax, cs
        mov     ss, ax
        mov     sp, [cs:saved_sp]
        sti
        mov     ds, ax
        mov     es, ax
        pushf
        ; Unhook, whatever the outcome.
        push    ds
        lds     dx, [old16]
        mov     ax, 2516h
        int     21h
        pop     ds
        push    ds
        lds     dx, [old21]
        mov     ax, 2521h
        int     21h
        pop     ds
        push    ds
        lds     dx, [old23]
        mov     ax, 2523h
        int     21h
        pop     ds
        popf
        jc      fail

        mov     ah, 4Dh
        int     21h
        mov     [ret_code], al

        ; The screen, the cursor and the current directory.
        push    ds
        mov     ax, 0B800h
        mov     ds, ax
        xor     si, si
        mov     di, screen
        mov     cx, 2000
        rep     movsw
        pop     ds
        mov     ah, 03h
        xor     bh, bh
        int     10h
        mov     [cur_row], dh
        mov     [cur_col], dl
        mov     ah, 47h
        xor     dl, dl
        mov     si, cwd
        int     21h

        mov     dx, [dump_name]
        mov     ah, 3Ch
        xor     cx, cx
        int     21h
        jc      fail
        mov     bx, ax
        mov     ah, 40h
        mov     cx, dump_end - dump
        mov     dx, dump
        int     21h
        jc      fail
        mov     ah, 3Eh
        int     21h
        mov     ax, 4C00h
        int     21h

fail:   mov     ax, 4C03h
        int     21h

; Skips blanks at SI, then ends the word there with a NUL; DI its start, SI past it.
take_word:
.skip:  cmp     byte [si], ' '
        jne     .word
        inc     si
        jmp     .skip
.word:  mov     di, si
.next:  mov     al, [si]
        cmp     al, ' '
        je      .end
        cmp     al, 0Dh
        je      .last
        inc     si
        jmp     .next
.end:   mov     byte [si], 0
        inc     si
        ret
.last:  mov     byte [si], 0            ; the CR stays readable for the tail
        mov     byte [si + 1], 0Dh
        inc     si
        ret

; INT 16h: reads and status answered from the script; the rest to the BIOS.
int16:
        cmp     ah, 00h
        je      .read
        cmp     ah, 10h
        je      .read
        cmp     ah, 01h
        je      .status
        cmp     ah, 11h
        je      .status
        jmp     far [cs:old16]
.read:  call    next_key
        jc      .none
        add     word [cs:key_pos], cx
        test    al, al
        jnz     .plain
        mov     byte [cs:scan_held], 1  ; DOS hands out the scan code on its next read
.plain: iret
.none:  jmp     far [cs:old16]          ; never reached: INT 21h ends the run first
.status:
        push    bp
        mov     bp, sp
        call    next_key
        jc      .empty
        and     word [bp + 6], ~40h     ; ZF clear: a key is waiting
        pop     bp
        iret
.empty: or      word [bp + 6], 40h
        pop     bp
        iret

; The next key as INT 16h gives it: AX, CX the bytes it takes; carry when none is left.
next_key:
        push    si
        mov     si, [cs:key_pos]
        cmp     si, [cs:key_count]
        jae     .out
        mov     al, [cs:keys + si]
        xor     ah, ah
        mov     cx, 1
        test    al, al
        jnz     .done
        inc     si
        cmp     si, [cs:key_count]
        jae     .done
        mov     ah, [cs:keys + si]
        mov     cx, 2
.done:  clc
        pop     si
        ret
.out:   stc
        pop     si
        ret

; INT 21h: a keyboard read with no key left ends the program instead. A Ctrl-C next in
; the script is taken where MS-DOS looks for one (a read by 01h or 08h, a write to the
; console device), as it does: "^C" and a new line on the screen, then INT 23h, and after
; the handler the call made again, or the program ended when it returned with carry set.
int21:
        cmp     ah, 40h
        je      .write
        cmp     ah, 01h
        je      .break_key
        cmp     ah, 08h
        je      .break_key
        cmp     ah, 07h
        je      .key
        jmp     far [cs:old21]
.write: call    ctrl_c_next
        jne     .pass
        push    ax
        push    dx
        mov     ax, 4400h               ; the handle's device word
        pushf
        call    far [cs:old21]
        jc      .not_console
        and     dl, 82h                 ; a device, the console's output
        cmp     dl, 82h
        pop     dx
        pop     ax
        je      .break
        jmp     far [cs:old21]
.not_console:
        pop     dx
        pop     ax
        jmp     far [cs:old21]
.break_key:
        cmp     byte [cs:scan_held], 0
        jne     .key
        call    ctrl_c_next
        jne     .key
.break: inc     word [cs:key_pos]
        push    ax
        push    dx
        mov     ah, 02h
        mov     dl, '^'
        int     21h
        mov     dl, 'C'
        int     21h
        mov     dl, 0Dh
        int     21h
        mov     dl, 0Ah
        int     21h
        pop     dx
        pop     ax
        mov     [cs:break_sp], sp
        int     23h
        pushf                           ; the handler's carry, kept through the test
        push    ax
        mov     ax, sp
        add     ax, 4
        cmp     ax, [cs:break_sp]
        pop     ax
        je      .again                  ; IRET: the call again
        popf
        jc      .end                    ; RETF, carry set: end the program
        add     sp, 2                   ; RETF left the flags INT pushed
        jmp     int21
.again: popf
        jmp     int21
.end:   mov     ax, 4C00h
        jmp     far [cs:old21]
.key:   cmp     byte [cs:scan_held], 0
        je      .fresh
        mov     byte [cs:scan_held], 0
        jmp     far [cs:old21]
.fresh: push    ax
        mov     ax, [cs:key_pos]
        cmp     ax, [cs:key_count]
        pop     ax
        jb      .pass
        mov     byte [cs:waiting], 1
        mov     ax, 4C00h
.pass:  jmp     far [cs:old21]

; INT 23h until the program takes it: MS-DOS's own, which ends the program (DOSBox's
; does not come back when called so).
int23:  mov     ax, 4C00h
        int     21h

; ZF set when the script's next key is Ctrl-C (03h).
ctrl_c_next:
        push    si
        mov     si, [cs:key_pos]
        cmp     si, [cs:key_count]
        jae     .no
        cmp     byte [cs:keys + si], 03h
        pop     si
        ret
.no:    cmp     si, 0FFFFh              ; never equal here: ZF clear
        pop     si
        ret

old16:      dd 0
old21:      dd 0
old23:      dd 0
saved_sp:   dw 0
break_sp:   dw 0
keys_name:  dw 0
dump_name:  dw 0
prog_name:  dw 0
tail_name:  dw 0
key_pos:    dw 0
key_count:  dw 0
scan_held:  db 0                        ; the lead byte of an extended key went out
param:      dw 0                        ; the environment: this one's
            dw child_tail, 0
            dw 5Ch, 0
            dw 6Ch, 0
child_tail: times 128 db 0

dump:       db "VDMP"
screen:     times 4000 db 0
cur_row:    db 0
cur_col:    db 0
waiting:    db 0
ret_code:   db 0
cwd:        times 64 db 0
dump_end:

key_room    equ 16384
keys:       times key_room db 0
            times 512 db 0
stack_top:
image_end:
