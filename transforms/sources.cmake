# Included from the top-level CMakeLists.txt (the level objects must be made in the directory of the library).
# Convolution, correlation, DCT and Haar wavelet transforms: every .cpp below transforms/<group>/ is a level source;
# files below a common/ folder are compiled once, at the baseline instruction set.
quillon_add_folder_sources(quillon_waveprim_core GROUP transforms GLOB ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
