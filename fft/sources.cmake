# Included from the top-level CMakeLists.txt (the level objects must be made in the directory of the library).
# The FFT engines: files below fft/common/ are compiled once (plans, sizes, spec construction, tables); every other
# .cpp (fft/f32/, fft/f64/ and the shared fft/fft_bitrev.cpp) is a level source.
quillon_add_folder_sources(quillon_waveprim_core GROUP fft GLOB ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
