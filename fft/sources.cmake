# Included from the top-level CMakeLists.txt (the level objects must be made in the directory of the library).
# The FFT engines: files below fft/common/ are compiled once (plans, sizes, spec construction, tables); every other
# .cpp is a level source.
file(GLOB_RECURSE fft_all CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
set(fft_level)
set(fft_common)
foreach(f IN LISTS fft_all)
  if(f MATCHES "/common/")
    list(APPEND fft_common ${f})
  else()
    list(APPEND fft_level ${f})
  endif()
endforeach()
if(fft_common)
  target_sources(quillon_waveprim_core PRIVATE ${fft_common})
endif()
if(fft_level)
  quillon_add_level_sources(quillon_waveprim_core GROUP fft SOURCES ${fft_level})
endif()
