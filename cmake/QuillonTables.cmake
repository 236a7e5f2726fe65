# The committed coefficient tables (vecmath/, fft/common/) and their generators in tools/: the C generators (MPFR)
# are built here, tools/regen_tables.py runs them and the Python ones. `cmake --build build --target regen` rewrites
# every table that differs from what its generator writes; the CTest check GeneratedTables (tests/host) fails when a
# committed table is stale, and PortableGenerators (tools/check_generators.py) when a generator takes a value from
# libm's transcendental functions or x87 instructions, whose last bits differ between processors. The plain build
# with tests builds the generators with everything else (the checks need them); otherwise they are built only for
# the regen target.
find_library(QUILLON_MPFR mpfr)
find_library(QUILLON_GMP gmp)
if(NOT QUILLON_MPFR OR NOT QUILLON_GMP)
  message(STATUS "MPFR or GMP not found: no table generators, no regen target")
  return()
endif()

set(QUILLON_TABLE_GENERATORS gen_complex_tables gen_cosh_sinh_tables gen_erf_tables gen_erfc_tables
  gen_erfinv_tables gen_hyper_tables gen_pow_tables gen_tan_tables gen_vecmath_tables)
if(QUILLON_TESTS AND NOT QUILLON_SANITIZE)
  set(exclude "")
else()
  set(exclude EXCLUDE_FROM_ALL)
endif()
foreach(gen IN LISTS QUILLON_TABLE_GENERATORS)
  add_executable(${gen} ${exclude} tools/${gen}.c)
  # The tables were written by the generators built this way (-O2, no contraction, GNU C for M_PI); the build
  # type's flags and the sanitizers do not apply.
  set_target_properties(${gen} PROPERTIES C_EXTENSIONS ON RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
  target_compile_options(${gen} PRIVATE -O2 -ffp-contract=off -fno-fast-math -fno-sanitize=all)
  target_link_options(${gen} PRIVATE -fno-sanitize=all)
  target_link_libraries(${gen} PRIVATE ${QUILLON_MPFR} ${QUILLON_GMP} m)
endforeach()

add_custom_target(regen
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/regen_tables.py --bin ${CMAKE_BINARY_DIR}/tools
          --source ${CMAKE_SOURCE_DIR} --build-dir ${CMAKE_BINARY_DIR}
  COMMENT "Rewriting the committed tables from their generators"
  USES_TERMINAL VERBATIM)
add_dependencies(regen ${QUILLON_TABLE_GENERATORS})
