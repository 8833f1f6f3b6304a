; ZEK: the self-combining stub carried in the header block of every piece.
;
; 16-bit real-mode MS-DOS program (DOS 2 or later, interrupt 21h only).
; Renamed to NAME.EXE, the first piece rebuilds the divided file from
; NAME.EXE, NAME.002, ... in the current directory, stopping after the piece
; whose header holds a piece number of 999 or more. Optional argument: a
; prefix put in front of the file name (a directory "OUT\" or a drive "B:").
;
; Assemble with (in this folder): nasm -f bin stub.asm -o stub.bin
; The result is exactly the 1024-byte header block template: MZ header,
; data, code, zero filler. The divide engine fills 0x080-0x0A5 per piece.
;
; Error exits print [DOS code as 4 hex digits] " = Error :" then the stub's
; own code as 4 hex digits, and end with exit code 0:
;   1001 create output   1002 aborted at the media prompt (Space, or the
;                             input has ended: NUL, a file read to its end, ^Z)
;   1003 piece header    1004 read data   1005 write data (or short write)
;   1006 close           1007 prefix + name longer than 63 characters
;   1008 the output would overwrite the running first piece

        bits 16
        cpu 8086

; Fails the build unless the current position is exactly %1.
%macro ASSERT_AT 1
        times ($-$$)-(%1) db 0
        times (%1)-($-$$) db 0
%endmacro

; Fills with NOP up to %1 (never executed: placed after a jump); fails the
; build if the code already runs past %1.
%macro PAD_TO 1
        times (%1)-($-$$) db 0x90
%endmacro

%include "stub_data.inc"

; ------------------------------------------------------------------ code
        ASSERT_AT 0xF0
start:
        ; DS = ES = program segment prefix.
        mov ax, ss
        mov es, ax                  ; ES = work segment from here on
        mov si, 0x82
        cmp byte [0x80], 1
        ja .copy_arg
        mov byte [si], 0            ; no argument
.copy_arg:
        ; Copy the argument to ARG_COPY and OUT_NAME up to and including the
        ; first control character or blank. After 64 characters the copy
        ; stops; the length check below then refuses the name.
        mov di, ARG_COPY
        mov cx, 64
.next_arg:
        lodsb
        mov [es:di+OUT_NAME-ARG_COPY], al
        cmp al, 0x20
        jbe .arg_end
        stosb
        loop .next_arg
.arg_end:
        mov byte [es:di], 0
        ASSERT_AT 0x117
        mov ax, 0                   ; relocated to the image segment
        mov ds, ax

        ; Output name = prefix + source file name, at most 63 characters.
        add di, OUT_NAME-ARG_COPY
        mov si, src_name
.append:
        cmp di, OUT_NAME+OUT_NAME_MAX
        ja err_too_long
        lodsb
        stosb
        or al, al
        jnz .append

        ; Piece name stem: the name up to its first dot, then ".".
        mov si, src_name
        mov di, PIECE_NAME
.stem:
        lodsb
        or al, al
        jz .stem_end
        cmp al, '.'
        je .stem_end
        stosb
        jmp .stem
.stem_end:
        xor bx, bx                  ; BX: the extension, when there is one
        cmp al, '.'
        jne .no_ext
        mov bx, si
.no_ext:
        mov al, '.'
        stosb
        mov [suffix_pos], di
        mov byte [es:di+3], 0
        mov word [piece_num], 0

        mov si, OUT_NAME
        call print_line

        ; Without a prefix, a name NAME.EXE would be created over the running
        ; first piece before it has been read: refuse.
        cmp byte [es:ARG_COPY], 0
        jne .create
        or bx, bx
        jz .create
        call is_exe_ext
        je err_running_piece

.create:
        mov dx, OUT_NAME
        xor cx, cx
        mov ah, 0x3C
        call dos_in_work
        jc err_create
        mov [out_handle], ax
        jmp next_piece

; --------------------------------------------------------------- helpers

; Calls int 21h with DS = work segment (DS:DX names a work-segment buffer).
dos_in_work:
        push ds
        push es
        pop ds
        int 0x21
        pop ds
        ret

; Prints the NUL-terminated text at ES:SI, then CR LF.
print_line:
        mov dl, [es:si]
        inc si
        or dl, dl
        jz .crlf
        mov ah, 0x02
        int 0x21
        jmp print_line
.crlf:
        mov dl, 13
        mov ah, 0x02
        int 0x21
        mov dl, 10
        int 0x21
        ret

; ZF set when DS:BX starts with "EXE" in any case: DOS cuts a longer
; extension to three letters, so "Foo.Exes" would be created as FOO.EXE too.
is_exe_ext:
        mov al, [bx]
        and al, 0xDF
        cmp al, 'E'
        jne .done
        mov al, [bx+1]
        and al, 0xDF
        cmp al, 'X'
        jne .done
        mov al, [bx+2]
        and al, 0xDF
        cmp al, 'E'
.done:
        ret

        ; The second relocated segment load must sit at image 0x1D7.
        PAD_TO 0x1D4-13

err_too_long:
        mov bp, 0x1007
        jmp short error_exit
err_running_piece:
        mov bp, 0x1008
        jmp short error_exit
err_create:
        mov bp, 0x1001
        ; falls through
; AX = the DOS error code, BP = the stub's code.
error_dos:
        ASSERT_AT 0x1D4
        call print_hex
; BP = the stub's code.
error_exit:
        ASSERT_AT 0x1D7
        mov ax, 0                   ; relocated to the image segment
        mov ds, ax
        mov dx, msg_error
        mov ah, 0x09
        int 0x21
        mov ax, bp
        call print_hex
        mov ax, 0x4C00
        int 0x21

; Prints AX as four upper-case hexadecimal digits.
print_hex:
        mov cx, 4
.digit:
        push cx
        mov cl, 4
        rol ax, cl
        pop cx
        push ax
        and al, 0x0F
        add al, '0'
        cmp al, '9'
        jbe .put
        add al, 'A'-'9'-1
.put:
        mov dl, al
        mov ah, 0x02
        int 0x21
        pop ax
        loop .digit
        ret

; ------------------------------------------------------------ piece loop
next_piece:
        inc word [piece_num]
        mov ax, [piece_num]
        mov di, [suffix_pos]
        cmp ax, 1
        jne .digits
        mov ax, 'EX'
        stosw
        mov al, 'E'
        stosb
        jmp .named
.digits:
        xor dx, dx
        mov bx, 100
        div bx                      ; AX = n / 100, DX = n mod 100
        add al, '0'
        stosb
        mov ax, dx
        mov bl, 10
        div bl                      ; AL = tens, AH = ones
        add ax, '00'
        stosw
.named:
        mov si, PIECE_NAME
        call print_line
.open:
        mov dx, PIECE_NAME
        mov ax, 0x3D00
        call dos_in_work
        jnc .opened
        mov si, PIECE_NAME
        call print_line
        mov dx, msg_media
        mov ah, 0x09
        int 0x21
        ; Input that has ended can never answer Space: reading on would
        ; retry for ever. The NUL device and a redirected file read to its
        ; end count as Abort; so does Ctrl-Z, the end-of-file key.
        mov ax, 0x4400
        xor bx, bx
        int 0x21                    ; DX = what standard input is
        test dl, 0x80
        jz .input_file
        test dl, 0x04               ; the NUL device
        jnz .abort
        jmp short .key
.input_file:
        mov ax, 0x4406
        int 0x21                    ; AL = 0: nothing left to read
        or al, al
        jz .abort
.key:
        mov ah, 0x08
        int 0x21
        cmp al, 0x1A
        je .abort
        cmp al, ' '
        jne .open
.abort:
        mov bp, 0x1002
        jmp error_exit

.opened:
        mov [piece_handle], ax
        mov bx, ax
        mov si, [out_handle]
        push es
        pop ds                      ; DS = work segment while copying
        mov dx, HEAD_BUF
        mov cx, 0x400
        mov ah, 0x3F
        int 0x21
        jc err_header
        cmp ax, cx                  ; a piece shorter than its header
        jne err_header
        mov dx, DATA_BUF
.copy:
        mov cx, DATA_CHUNK
        mov ah, 0x3F
        int 0x21
        jc err_read
        or ax, ax
        jz .piece_done
        mov cx, ax
        xchg bx, si                 ; BX = output handle
        mov ah, 0x40
        int 0x21
        jc err_write
        cmp ax, cx                  ; a full disk takes fewer bytes
        jne err_short_write
        xchg bx, si                 ; BX = piece handle
        jmp .copy
.piece_done:
        push cs
        pop ds                      ; CS is the image segment
        mov ah, 0x3E
        int 0x21
        jc err_close
        cmp word [es:HEAD_BUF+PIECE_NUM_OFS], LAST_PIECE
        jb next_piece

        mov bx, [out_handle]
        mov ah, 0x3E
        int 0x21
        jc err_close
        mov ax, 0x4C00
        int 0x21

; ------------------------------------------------ error exits of the loop
; Close enough to the loop for its short conditional jumps.
err_header:
        mov bp, 0x1003
        jmp error_exit
err_short_write:
        mov bp, 0x1005
        jmp error_exit
err_read:
        mov bp, 0x1004
        jmp short err_with_dos_code
err_write:
        mov bp, 0x1005
        jmp short err_with_dos_code
err_close:
        mov bp, 0x1006
err_with_dos_code:
        jmp error_dos

image_end:
        ; The image DOS loads ends here, before block offset 0x338.
        times 0x308-($-$$) db 0
        times 0x3D0-($-$$) db 0
