/* The arguments the start-up code hands to main: fixed for the XIL application
 * (fixed_arguments.c), the emulator's command line for programs that take requests on it
 * (semihosted_arguments.c). A program links one of the two. */
#ifndef QUILLET_TARGETS_BARE_METAL_BOARD_ARGUMENTS_H
#define QUILLET_TARGETS_BARE_METAL_BOARD_ARGUMENTS_H

/* Sets *argv to the program's NULL-terminated arguments and answers their count. */
int boardArguments(char ***argv);

#endif /* QUILLET_TARGETS_BARE_METAL_BOARD_ARGUMENTS_H */
