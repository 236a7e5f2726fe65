# Included from the top-level CMakeLists.txt (the level objects must be made in the directory of the library).
# Element-wise operations, conversion, statistics, windows, logic, thresholds.
# Every .cpp below vector/<group>/ is a level source (compiled once per level); files below a common/ folder
# are compiled once, at the baseline instruction set (constant tables and other level-independent code).
quillon_add_folder_sources(quillon_waveprim_core GROUP vector GLOB ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
