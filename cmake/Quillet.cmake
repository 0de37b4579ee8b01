# Build conventions shared by every folder.

add_compile_options(-Wall -Wextra)

if(QUILLET_SANITIZE)
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

# The deliverables' model code on x86-64 without its x86-64-v3 path, to sweep the baseline
# path of every copy (the tools' copy keeps both paths).
option(QUILLET_MODEL_BASELINE_ONLY "x86-64: the deliverables' model code with its baseline path only" OFF)
if(QUILLET_MODEL_BASELINE_ONLY)
  add_compile_definitions(QUILLET_MODEL_BASELINE_ONLY)
endif()

# Math and model code must be bit-exact: no fused multiply-add, no fast-math.
function(quillet_bitexact target)
  target_compile_options(${target} PRIVATE -ffp-contract=off -fno-fast-math)
endfunction()

# Plug-ins and shared libraries export only their C entry points (marked with
# QUILLET_EXPORT / __attribute__((visibility("default")))).
function(quillet_hidden_visibility target)
  set_target_properties(${target} PROPERTIES C_VISIBILITY_PRESET hidden
                                             CXX_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# A test binary registered with CTest under a subsystem label (and further labels, such as
# "security", after it).
#   quillet_add_test(NAME name LABEL label [label ...] SOURCES a.cpp ... LIBS lib ...)
function(quillet_add_test)
  cmake_parse_arguments(T "" "NAME" "LABEL;SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  list(GET T_LABEL 0 first_label)
  # Discovery runs when ctest starts, not as a step of the build: a parallel build that runs a
  # freshly linked binary while other links are under way can fail with "Text file busy".
  gtest_discover_tests(${T_NAME} PROPERTIES LABELS ${first_label} DISCOVERY_TIMEOUT 60
                       DISCOVERY_MODE PRE_TEST)
  list(LENGTH T_LABEL label_count)
  if(label_count GREATER 1)
    # The discovery passes its properties on as one flat list, which splits a list of labels:
    # a script run after it gives the discovered tests (listed in <name>_TESTS) all of them.
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_labels.cmake)
    file(WRITE ${script}
         "foreach(test IN LISTS ${T_NAME}_TESTS)\n"
         "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${T_LABEL}\")\n"
         "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
  endif()
endfunction()

# A test binary of attempts from outside (another local user, a stranger on the network): its
# tests carry the subsystem label and the label "security".
#   quillet_add_security_test(NAME name LABEL label SOURCES a.cpp ... LIBS lib ...)
function(quillet_add_security_test)
  cmake_parse_arguments(T "" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
  quillet_add_test(NAME ${T_NAME} LABEL ${T_LABEL} security SOURCES ${T_SOURCES} LIBS ${T_LIBS})
endfunction()

# An S-function plug-in: a loadable module named exactly <name>.so (no "lib" prefix), exporting
# only mexFunction and mexfilerequiredapiversion. It compiles in the glue and resolves the host's
# MEX/array/XIL functions at load time from the process that loads it; it links no host code.
#   quillet_add_plugin(NAME Orrery SOURCES orrery.c LIBS quillet_model_code)
function(quillet_add_plugin)
  cmake_parse_arguments(P "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_library(${P_NAME} MODULE ${P_SOURCES})
  set_target_properties(${P_NAME} PROPERTIES PREFIX "" SUFFIX ".so")
  quillet_hidden_visibility(${P_NAME})
  target_link_libraries(${P_NAME} PRIVATE quillet_sfun_glue quillet_host_iface ${P_LIBS})
  # The version script keeps the plug-in's own copies of the model and math code local, so the
  # loading process cannot interpose them.
  set(exports ${PROJECT_SOURCE_DIR}/cmake/plugin_exports.map)
  target_link_options(${P_NAME} PRIVATE -Wl,--version-script=${exports})
  set_target_properties(${P_NAME} PROPERTIES LINK_DEPENDS ${exports})
endfunction()

# A library's public include folder: <build>/include/<target>, holding only a link named <folder>
# (the library's folder in the source tree, such as host/xil), so that its headers are included
# as "<folder>/name.h" in one spelling and the rest of the tree stays off its consumers' search
# path.
#   quillet_export_include_folder(quillet_host host)
function(quillet_export_include_folder target folder)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# The C deliverables (math, model, transport, the XIL application, the plug-ins, the FMUs) are
# compiled with implicit conversions and shadowed names reported: a narrowing in fixed-point or
# wire code is a wrong value, not a style question. Signedness changes stay silent, as the
# protocol and the math mix them on purpose.
function(quillet_c_deliverable_warnings)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE
        -Wconversion -Wno-sign-conversion -Wshadow)
  endforeach()
endfunction()
