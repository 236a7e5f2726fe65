# Included from the top-level CMakeLists.txt (the level objects must be made in the directory of the library).
# Element-wise operations, conversion, statistics, windows, logic, thresholds.
# Every .cpp below vector/<group>/ is a level source (compiled once per level); files below a common/ folder
# are compiled once, at the baseline instruction set (constant tables and other level-independent code).
quillon_add_folder_sources(quillon_waveprim_core GROUP vector GLOB ${CMAKE_CURRENT_LIST_DIR}/*.cpp)

# The entries of Copy, Move, Set and Zero are short calls made often: each starts on a 64-byte boundary, so that the
# jumps of its size classes land in the same fetch blocks wherever the linker puts it, and so does each loop of their
# kernels (a loop of a dozen instructions that straddles a 64-byte boundary ran a copy of 800 bytes 8% slower on AMD
# Zen 3).
set_source_files_properties(
  ${CMAKE_CURRENT_LIST_DIR}/init/copy.cpp ${CMAKE_CURRENT_LIST_DIR}/init/move.cpp
  ${CMAKE_CURRENT_LIST_DIR}/init/set.cpp ${CMAKE_CURRENT_LIST_DIR}/init/zero.cpp
  PROPERTIES COMPILE_OPTIONS "-falign-functions=64;-falign-loops=64")
