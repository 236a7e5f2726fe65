# Included from the top-level CMakeLists.txt: the core of libQuillon.Elemfun (the kernel objects must be made in
# the directory of the library).
#
# The library's own surface run (surface/elemfun/*.list; Waveprim's run reads only surface/*.list), the frame's
# detection and level code compiled into a namespace of this library's own (its own level, active mask,
# constructor and test seam), the hook, and every kernel source below vecmath/<family>/ compiled once per
# kernel-table code. Files below a common/ folder are compiled once, at the baseline instruction set. The run also
# writes each function's kernel slots (generated/elemfun/kernel_slots/<table name>.h), which the kernel file of that
# function includes at its end (never through the precompiled headers), so a changed kernels= column recompiles that
# file only.
file(GLOB QUILLON_ELEMFUN_LISTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/surface/elemfun/*.list)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUILLON_ELEMFUN_LISTS})
execute_process(
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/gen_surface.py --library elemfun
          --lists ${CMAKE_SOURCE_DIR}/surface/elemfun --out ${CMAKE_BINARY_DIR}/generated
  RESULT_VARIABLE elemfun_gen_result)
if(NOT elemfun_gen_result EQUAL 0)
  message(FATAL_ERROR "generating the exported surface of libQuillon.Elemfun failed")
endif()

add_library(quillon_elemfun_core STATIC
  frame/cpu.cpp frame/init.cpp frame/threads.cpp vecmath/hook.cpp
  ${CMAKE_BINARY_DIR}/generated/elemfun/dispatch.cpp)
target_compile_definitions(quillon_elemfun_core PRIVATE QUILLON_FRAME_NS=vmframe)
target_compile_options(quillon_elemfun_core PRIVATE -march=x86-64)
target_link_libraries(quillon_elemfun_core PUBLIC quillon_build_settings)

quillon_add_folder_sources(quillon_elemfun_core GROUP vecmath GLOB ${CMAKE_CURRENT_LIST_DIR}/*/*.cpp CODES)
