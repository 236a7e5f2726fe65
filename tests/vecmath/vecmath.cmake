# Included from tests/CMakeLists.txt after test_vecmath exists: the vector-math tests link libQuillon.Elemfun's
# core (beside Waveprim's, each with its own level), MPFR for the reference values, and load the shared library
# to check its exported names.
find_library(QUILLON_MPFR mpfr REQUIRED)
find_library(QUILLON_GMP gmp REQUIRED)
target_link_libraries(test_vecmath PRIVATE quillon_elemfun_core ${QUILLON_MPFR} ${QUILLON_GMP} ${CMAKE_DL_LIBS})
target_compile_definitions(test_vecmath PRIVATE
  QUILLON_ELEMFUN_SO="$<TARGET_FILE:QuillonElemfun>"
  QUILLON_ELEMFUN_NAMES="${CMAKE_BINARY_DIR}/generated/elemfun/all_names.txt"
  QUILLON_ELEMFUN_EXPORTS="${CMAKE_BINARY_DIR}/generated/elemfun/exports.txt"
  QUILLON_ELEMFUN_OPERATIONS="${CMAKE_BINARY_DIR}/generated/elemfun/operations.txt")
add_dependencies(test_vecmath QuillonElemfun)
