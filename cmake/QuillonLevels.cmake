# Per-level compilation.
#
# quillon_add_level_sources(<target> GROUP <name> SOURCES <files...>)
#
# Compiles every source once per variant level (mx m7 u8 n8 y8 e9 l9) with that level's instruction-set flags,
# QUILLON_LEVEL=<0..6> and QUILLON_LEVEL_NS=<code>, then joins each level's objects into one relocatable object in
# which only the names of namespace quillon::<code> stay global. Inline functions and template instances that two
# levels both emit (std::min, a shared helper) therefore stay private to their level: the final link can never
# bind a baseline caller to AVX2 code or the reverse. The joined objects become sources of <target>. The headers
# every level source includes (frame/level_pch.h) are precompiled once per level and group; the declarations
# generated from the surface lists stay out of them (each source includes those of the lists it calls).

set(QUILLON_LEVELS mx m7 u8 n8 y8 e9 l9)
set(QUILLON_LEVEL_FLAGS_mx -march=x86-64)
set(QUILLON_LEVEL_FLAGS_m7 -march=x86-64 -msse3)
set(QUILLON_LEVEL_FLAGS_u8 -march=x86-64 -mssse3)
set(QUILLON_LEVEL_FLAGS_n8 -march=x86-64 -mssse3 -mmovbe)
set(QUILLON_LEVEL_FLAGS_y8 -march=x86-64 -msse4.1)
set(QUILLON_LEVEL_FLAGS_e9 -march=x86-64 -mavx)
set(QUILLON_LEVEL_FLAGS_l9 -march=x86-64 -mavx2 -mfma -mbmi -mbmi2)

# quillon_add_code_sources(<target> GROUP <name> SOURCES <files...>)
#
# The same for the six kernel-table codes of the vector-math library (EX E7 U8 Y8 E9 L9): each source is compiled
# once per code with that code's flags, QUILLON_CODE=<0..5> and QUILLON_CODE_NS=<code>, and only the names of
# namespace quillon::<code> stay global in the joined object. Their precompiled headers: vecmath/code_pch.h.

set(QUILLON_CODES EX E7 U8 Y8 E9 L9)
set(QUILLON_CODE_FLAGS_EX -march=x86-64)
set(QUILLON_CODE_FLAGS_E7 -march=x86-64 -msse3)
set(QUILLON_CODE_FLAGS_U8 -march=x86-64 -mssse3)
set(QUILLON_CODE_FLAGS_Y8 -march=x86-64 -msse4.1)
set(QUILLON_CODE_FLAGS_E9 -march=x86-64 -mavx -mpopcnt)
set(QUILLON_CODE_FLAGS_L9 -march=x86-64 -mavx2 -mfma -mbmi -mbmi2 -mpopcnt)

find_program(QUILLON_LD NAMES ld.bfd ld REQUIRED)
find_program(QUILLON_OBJCOPY NAMES objcopy REQUIRED)

# One object library per variant, joined into one relocatable object whose only globals are quillon::<variant>.
function(_quillon_add_variant_sources target group define flags variants pch)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  set(index 0)
  foreach(variant IN LISTS variants)
    set(objlib ${target}_${group}_${variant})
    add_library(${objlib} OBJECT ${ARG_SOURCES})
    target_compile_definitions(${objlib} PRIVATE ${define}=${index} ${define}_NS=${variant})
    target_compile_options(${objlib} PRIVATE ${${flags}${variant}})
    target_link_libraries(${objlib} PRIVATE quillon_build_settings)
    target_precompile_headers(${objlib} PRIVATE ${PROJECT_SOURCE_DIR}/${pch})
    set(joined ${CMAKE_CURRENT_BINARY_DIR}/${target}_${group}_${variant}_joined.o)
    string(LENGTH ${variant} len)
    add_custom_command(
      OUTPUT ${joined}
      COMMAND ${QUILLON_LD} -r --force-group-allocation -o ${joined}.tmp
              "$<FILTER:$<TARGET_OBJECTS:${objlib}>,EXCLUDE,\\.gch$>"
      COMMAND ${QUILLON_OBJCOPY} --wildcard "--keep-global-symbol=_ZN7quillon${len}${variant}*" ${joined}.tmp ${joined}
      COMMAND ${CMAKE_COMMAND} -E remove ${joined}.tmp
      DEPENDS $<TARGET_OBJECTS:${objlib}>
      COMMAND_EXPAND_LISTS
      COMMENT "Joining the ${variant} objects of ${target} (${group})")
    set_source_files_properties(${joined} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
    target_sources(${target} PRIVATE ${joined})
    set_property(GLOBAL APPEND PROPERTY QUILLON_JOINED_OBJECTS ${joined})
    math(EXPR index "${index} + 1")
  endforeach()
endfunction()

function(quillon_add_level_sources target)
  cmake_parse_arguments(ARG "" "GROUP" "SOURCES" ${ARGN})
  _quillon_add_variant_sources(${target} ${ARG_GROUP} QUILLON_LEVEL QUILLON_LEVEL_FLAGS_ "${QUILLON_LEVELS}"
                               frame/level_pch.h SOURCES ${ARG_SOURCES})
endfunction()

function(quillon_add_code_sources target)
  cmake_parse_arguments(ARG "" "GROUP" "SOURCES" ${ARGN})
  _quillon_add_variant_sources(${target} ${ARG_GROUP} QUILLON_CODE QUILLON_CODE_FLAGS_ "${QUILLON_CODES}"
                               vecmath/code_pch.h SOURCES ${ARG_SOURCES})
endfunction()

# quillon_add_folder_sources(<target> GROUP <name> GLOB <pattern> [CODES])
#
# The sources of one folder of operations: every file the pattern finds is compiled once per level (or, with CODES,
# once per kernel-table code), except files below a common/ folder, which are compiled once at the baseline
# instruction set (constant tables, plans and other level-independent code).
function(quillon_add_folder_sources target)
  cmake_parse_arguments(ARG "CODES" "GROUP;GLOB" "" ${ARGN})
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${ARG_GLOB})
  set(variant_sources)
  set(common_sources)
  foreach(f IN LISTS all)
    if(f MATCHES "/common/")
      list(APPEND common_sources ${f})
    else()
      list(APPEND variant_sources ${f})
    endif()
  endforeach()
  if(common_sources)
    target_sources(${target} PRIVATE ${common_sources})
  endif()
  if(variant_sources AND ARG_CODES)
    quillon_add_code_sources(${target} GROUP ${ARG_GROUP} SOURCES ${variant_sources})
  elseif(variant_sources)
    quillon_add_level_sources(${target} GROUP ${ARG_GROUP} SOURCES ${variant_sources})
  endif()
endfunction()
