/* What the firmware touches on the bare-metal boards (the same on each of them): UART0 and the
 * processor's system control registers. */
#ifndef QUILLET_TARGETS_BARE_METAL_BOARD_MEMORY_H
#define QUILLET_TARGETS_BARE_METAL_BOARD_MEMORY_H

#include <stdint.h>

#define BOARD_UART0_BASE 0x40004000u
#define BOARD_UART0_RX_IRQ 0u /* external interrupt number of UART0's receive interrupt */

#define REG32(address) (*(volatile uint32_t *)(uintptr_t)(address))

#define SCB_ICSR REG32(0xe000ed04u)  /* interrupt control and state: active vector */
#define SCB_CCR REG32(0xe000ed14u)   /* configuration: divide-by-zero trap */
#define SCB_SHCSR REG32(0xe000ed24u) /* system handler enables */
#define SCB_CFSR REG32(0xe000ed28u)  /* configurable fault status */
#define SCB_HFSR REG32(0xe000ed2cu)  /* hard fault status */
#define SCB_MMFAR REG32(0xe000ed34u) /* memory-management fault address */
#define SCB_BFAR REG32(0xe000ed38u)  /* bus fault address */
#define SCB_CPACR REG32(0xe000ed88u) /* coprocessor access: the FPU */
#define NVIC_ISER0 REG32(0xe000e100u)
#define MPU_TYPE REG32(0xe000ed90u) /* number of regions (0: no MPU) */
#define MPU_CTRL REG32(0xe000ed94u)
#define MPU_RNR REG32(0xe000ed98u)
#define MPU_RBAR REG32(0xe000ed9cu)
#define MPU_RASR REG32(0xe000eda0u)

#define MPU_TYPE_DREGION(type) (((type) >> 8) & 0xffu)
#define MPU_CTRL_ENABLE_WITH_DEFAULT_MAP ((1u << 2) | 1u) /* PRIVDEFENA, ENABLE */
/* Enabled, no access for anyone, never executed; size 2^(n+1) bytes. */
#define MPU_RASR_NO_ACCESS(log2Size) ((1u << 28) | (((log2Size)-1u) << 1) | 1u)

#define SCB_CCR_DIV_0_TRP (1u << 4)
#define SCB_SHCSR_FAULTS_ENABLE ((1u << 16) | (1u << 17) | (1u << 18)) /* MemManage, Bus, Usage */
#define SCB_CPACR_FPU_FULL (0xfu << 20)                                /* CP10 and CP11 */

#define CFSR_MSTKERR (1u << 4)    /* a MemManage fault while stacking for an exception */
#define CFSR_MMARVALID (1u << 7)  /* MMFAR holds the faulting address */
#define CFSR_UNALIGNED (1u << 24) /* an unaligned access that traps */
#define CFSR_DIVBYZERO (1u << 25)
#define CFSR_USAGE_FAULTS 0xffff0000u

#endif /* QUILLET_TARGETS_BARE_METAL_BOARD_MEMORY_H */
