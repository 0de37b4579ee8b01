# The XIL application's sources, listed once for every build of it: the native and Linux
# user-mode one (xil_app/CMakeLists.txt) and the bare-metal one (targets/bare-metal/).
#   QUILLET_XIL_CORE_SOURCES  the core: framing, command machine, report, lifecycle, usage text
#   QUILLET_XIL_MAIN          the program's entry, also used by the test programs that swap the
#                             model for one of their own
set(QUILLET_XIL_CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tgt_diag.c
    ${CMAKE_CURRENT_LIST_DIR}/tgt_stream.c
    ${CMAKE_CURRENT_LIST_DIR}/tgt_tx.c
    ${CMAKE_CURRENT_LIST_DIR}/tgt_rx.c
    ${CMAKE_CURRENT_LIST_DIR}/tgt_report.c
    ${CMAKE_CURRENT_LIST_DIR}/tgt_command.c
    ${CMAKE_CURRENT_LIST_DIR}/tgt_lifecycle.c
    ${CMAKE_CURRENT_LIST_DIR}/tgt_usage.c)
set(QUILLET_XIL_MAIN ${CMAKE_CURRENT_LIST_DIR}/main.c CACHE INTERNAL "")
