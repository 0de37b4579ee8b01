# Toolchain file for the cross builds of the XIL application: the target named by the cache
# variable QUILLET_TARGET, looked up in targets/targets.txt (compiler prefix, processor flags).
# Used by the host build's pil_target_<name> (targets/host_build.cmake), which passes
# -DQUILLET_TARGET=<name> with this file as the toolchain.
if(NOT QUILLET_TARGET)
  message(FATAL_ERROR "targets/toolchain.cmake needs -DQUILLET_TARGET=<name> (targets/targets.txt)")
endif()
# try_compile projects read this file again and need the target's name too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUILLET_TARGET)
include(${CMAKE_CURRENT_LIST_DIR}/target_table.cmake)
quillet_target_info(${QUILLET_TARGET} _target)

if(_target_KIND STREQUAL "linux-user")
  set(CMAKE_SYSTEM_NAME Linux)
elseif(_target_KIND STREQUAL "bare-metal")
  set(CMAKE_SYSTEM_NAME Generic)
  # No start-up files of the C library at configure time: the project brings its own.
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
else()
  message(FATAL_ERROR "QUILLET_TARGET '${QUILLET_TARGET}' is a ${_target_KIND} target: "
                      "it is built by the host build, not cross-compiled")
endif()
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR "${_target_COMPILER}")

set(CMAKE_C_COMPILER ${_target_COMPILER}gcc)
set(CMAKE_ASM_COMPILER ${_target_COMPILER}gcc)
list(JOIN _target_FLAGS " " _flags)
set(CMAKE_C_FLAGS_INIT "${_flags}")
set(CMAKE_ASM_FLAGS_INIT "${_flags}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_flags}")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
