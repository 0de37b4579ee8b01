/* The XIL application on the board: no command line, its name only. */
#include "board_arguments.h"

int boardArguments(char ***argv) {
    static char name[] = "Quillet";
    static char *words[] = {name, 0};
    *argv = words;
    return 1;
}
