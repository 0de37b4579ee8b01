/* Link names of the model code built into Quillet_msf.
 *
 * The model code of the simulation target is written with its readable names; this header
 * maps each of its 25 global functions and data to the short internal identifier under which
 * it is really defined and which the target's symbol list reports to the simulator. Every
 * file of the model code, and every caller, includes it before declaring any of these names,
 * so that this copy of the model never collides with another copy linked into the same
 * process (the custom-code block's, for instance). */
#ifndef QUILLET_SIM_TARGET_MODEL_NAMES_H
#define QUILLET_SIM_TARGET_MODEL_NAMES_H

/* Model entries and the custom output function. */
#define Quillet_output f7brgeorjr
#define custom_block_outputs cpxa5ie3gy
#define custom_output_fcn ihc9aek1mbn
/* Model instance. */
#define initModelInstance qgmej628zd
#define fillInstanceDataMap o3ri1weqwo
#define fillSystemLists ap8919w13ay
#define getStaticDataMap y3o7f5h21r3
#define globalTaskIds kffc0ia715
/* Non-finite numbers. */
#define initNonFinite nr4f0u9v1z
#define buildInfDouble bxueyct3au5
#define buildMinusInfDouble eut0gzu5wfj
#define buildNaNDouble xt3o64ueknw
#define buildInfSingle yvzuq1q2kl
#define buildMinusInfSingle ja773c590h3
#define buildNaNSingle xuho15umdw6
#define isInfDouble lfju6c8895v
#define isInfSingle lb1z18trtq
#define isNaNDouble s1yv6v3rnk
#define isNaNSingle bgclwm125eb
#define infDouble afytooddwqs
#define minusInfDouble nm7nzux8ea
#define nanDouble p6bax1x3lh
#define infSingle hcaq2hqz6e3
#define minusInfSingle d4adm8swgg3
#define nanSingle yry5kayfhn

#endif
