# The one place that decides what a PIL target's build is: every target of targets/targets.txt
# whose toolchain is installed is cross-built by the host build (the project configured with
# QUILLET_TARGET and targets/toolchain.cmake), into <build>/bin/targets/<name>/ beside qsim, and
# qsim learns the table from a generated file.
#   pil_target_<name> (target)                   one target's cross build
#   pil_targets (target)                         all of them
#   <build>/targets/status.txt                   per target "built", "native" or
#                                                "skipped: <what it lacks>" (scripts/build-targets.sh)
#   QUILLET_PIL_BUILT_TARGETS (global property)  the targets built
#   quillet_pil_target_table (interface library) the generated table for host code
include(ExternalProject)
include(${CMAKE_CURRENT_LIST_DIR}/target_table.cmake)
option(QUILLET_PIL_TARGETS "Cross-build the XIL application for every installed PIL target" ON)

# Why a target's toolchain cannot be used here, or "" when it can.
function(quillet_target_toolchain_problem name out)
  quillet_target_info(${name} t)
  list(GET t_PACKAGES 0 compilerPackage)
  list(GET t_PACKAGES 1 libraryPackage)
  find_program(compiler_${name} ${t_COMPILER}gcc)
  if(NOT compiler_${name})
    set(${out} "${t_COMPILER}gcc not found (package ${compilerPackage})" PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND ${compiler_${name}} ${t_FLAGS} -print-file-name=libc.a
                  OUTPUT_VARIABLE libc OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed OR NOT IS_ABSOLUTE "${libc}" OR NOT EXISTS "${libc}")
    set(${out} "no C library for ${t_COMPILER}gcc (package ${libraryPackage})" PARENT_SCOPE)
    return()
  endif()
  set(${out} "" PARENT_SCOPE)
endfunction()

# Everything a cross build is made of. Its build step runs when one of these changes (the
# sub-build then rebuilds what it must), not at every build of the host tree; a file added to
# these folders is seen at the next build (CONFIGURE_DEPENDS).
file(GLOB_RECURSE QUILLET_TARGET_BUILD_INPUTS CONFIGURE_DEPENDS LIST_DIRECTORIES false
     ${PROJECT_SOURCE_DIR}/CMakeLists.txt ${PROJECT_SOURCE_DIR}/cmake/*
     ${PROJECT_SOURCE_DIR}/math/* ${PROJECT_SOURCE_DIR}/model/* ${PROJECT_SOURCE_DIR}/xil_app/*
     ${PROJECT_SOURCE_DIR}/transport/* ${PROJECT_SOURCE_DIR}/host_iface/*
     ${PROJECT_SOURCE_DIR}/targets/* ${PROJECT_SOURCE_DIR}/fmu/*
     ${PROJECT_SOURCE_DIR}/tests/pil/* ${PROJECT_SOURCE_DIR}/tests/pil_sweep/*
     ${PROJECT_SOURCE_DIR}/tests/fmu/*)

quillet_target_names(names)
set(rows "")
set(built "")
set(status "")
add_custom_target(pil_targets)
foreach(name IN LISTS names)
  quillet_target_info(${name} t)
  list(JOIN t_FLAGS " " flags)
  list(JOIN t_PACKAGES "," packages)
  string(APPEND rows "QUILLET_PIL_TARGET(\"${name}\", \"${t_KIND}\", \"${t_COMPILER}\", "
                     "\"${flags}\", \"${t_EMULATOR}\", \"${t_MACHINE}\", \"${packages}\")\n")
  if(t_KIND STREQUAL "native")
    string(APPEND status "${name} native\n")
    continue()
  endif()
  if(NOT QUILLET_PIL_TARGETS)
    string(APPEND status "${name} skipped: QUILLET_PIL_TARGETS is OFF in this build\n")
    continue()
  endif()
  quillet_target_toolchain_problem(${name} problem)
  if(problem)
    message(STATUS "PIL target ${name}: not built: ${problem}")
    string(APPEND status "${name} skipped: ${problem}\n")
    continue()
  endif()
  ExternalProject_Add(pil_target_${name}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/targets/${name}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_CURRENT_LIST_DIR}/toolchain.cmake
               -DQUILLET_TARGET=${name}
               -DCMAKE_BUILD_TYPE=RelWithDebInfo
               -DQUILLET_TARGET_OUTPUT_DIR=${CMAKE_BINARY_DIR}/bin/targets/${name}
    INSTALL_COMMAND "")
  ExternalProject_Add_StepDependencies(pil_target_${name} build ${QUILLET_TARGET_BUILD_INPUTS})
  add_dependencies(pil_targets pil_target_${name})
  # An installed tree keeps the target's programs where qsim looks for them, as the build does
  # (bin/targets/<name>/); the test-only programs stay in the build.
  set(suffix "")
  if(t_KIND STREQUAL "bare-metal")
    set(suffix ".elf")
  endif()
  install(PROGRAMS ${CMAKE_BINARY_DIR}/bin/targets/${name}/Quillet${suffix}
                   ${CMAKE_BINARY_DIR}/bin/targets/${name}/Quillet_sweep${suffix}
          DESTINATION bin/targets/${name})
  list(APPEND built ${name})
  string(APPEND status "${name} built\n")
  message(STATUS "PIL target ${name}: built into bin/targets/${name}")
endforeach()
set_property(GLOBAL PROPERTY QUILLET_PIL_BUILT_TARGETS "${built}")
file(WRITE ${CMAKE_BINARY_DIR}/targets/status.txt "${status}")

set(generated ${CMAKE_BINARY_DIR}/generated/pil)
file(CONFIGURE OUTPUT ${generated}/pil_target_table.inc
     CONTENT "// Generated from targets/targets.txt by targets/host_build.cmake.\n${rows}")
add_library(quillet_pil_target_table INTERFACE)
target_include_directories(quillet_pil_target_table INTERFACE ${generated})
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${QUILLET_TARGET_TABLE})
