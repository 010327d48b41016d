// zx_call_words(fn, args, count, out): pushes count words (args[0] last, so it is on top), calls fn,
// and writes out[0] = EAX, out[1] = EDX, out[2] = argument bytes fn removed from the stack.
// Written in assembly so no compiler code sits between the measured stack pointers.
asm(R"(
        .text
        .globl  _zx_call_words
_zx_call_words:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    12(%ebp), %esi
        movl    16(%ebp), %ecx
        movl    %esp, %edi          # ESP before the arguments; callee-saved
1:      testl   %ecx, %ecx
        jz      2f
        decl    %ecx
        pushl   (%esi,%ecx,4)
        jmp     1b
2:      call    *8(%ebp)
        movl    %esp, %ebx
        movl    %edi, %esp          # drop whatever the callee left behind
        movl    20(%ebp), %ecx
        movl    %eax, 0(%ecx)
        movl    %edx, 4(%ecx)
        subl    %edi, %ebx          # ESP after minus before: -4 * count + removed
        movl    16(%ebp), %eax
        shll    $2, %eax
        addl    %eax, %ebx
        movl    %ebx, 8(%ecx)
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret
)");
