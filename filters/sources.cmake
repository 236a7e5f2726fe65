# Included from the top-level CMakeLists.txt (the level objects must be made in the directory of the library).
# FIR filters (single-rate and multi-rate, single- and double-precision taps) and IIR filters (arbitrary order and
# biquad cascades, single- and double-precision taps): every .cpp below filters/<group>/ is a level source; files
# below a common/ folder are compiled once, at the baseline instruction set.
quillon_add_folder_sources(quillon_waveprim_core GROUP filters GLOB ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
