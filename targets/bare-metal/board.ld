/* Memory map of the bare-metal boards (the same on each of them): code and constants in SSRAM1
 * at 0 (where the vector table must be at reset), data, stack in SSRAM2/3 at 0x20000000. Above
 * .bss: the exception handlers' own small stack, then a no-access guard (an MPU region the
 * start-up code sets), then the program's stack, which grows down into the guard when it
 * overflows. */
ENTRY(resetHandler)

MEMORY
{
  CODE (rx) : ORIGIN = 0x00000000, LENGTH = 4M
  RAM (rwx) : ORIGIN = 0x20000000, LENGTH = 4M
}

STACK_SIZE = 64K;
HANDLER_STACK_SIZE = 4K;
STACK_GUARD_SIZE = 4K; /* an MPU region: a power of two, its base aligned to its size */

SECTIONS
{
  .text :
  {
    KEEP(*(.vectors))
    *(.text*)
    *(.rodata*)
    . = ALIGN(4);
  } > CODE

  .ARM.exidx :
  {
    *(.ARM.exidx*)
  } > CODE

  .data :
  {
    . = ALIGN(4);
    __data_start = .;
    *(.data*)
    . = ALIGN(4);
    __data_end = .;
  } > RAM AT > CODE
  __data_load = LOADADDR(.data);

  .bss (NOLOAD) :
  {
    . = ALIGN(4);
    __bss_start = .;
    *(.bss*)
    *(COMMON)
    . = ALIGN(4);
    __bss_end = .;
  } > RAM

  .stack (NOLOAD) :
  {
    . = ALIGN(8);
    . = . + HANDLER_STACK_SIZE;
    __handler_stack_top = .;
    . = ALIGN(STACK_GUARD_SIZE);
    __stack_guard = .;
    . = . + STACK_GUARD_SIZE;
    __stack_bottom = .;
    . = . + STACK_SIZE;
    __stack_top = .;
  } > RAM

  end = .;
}
