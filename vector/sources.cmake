# Included from the top-level CMakeLists.txt (the level objects must be made in the directory of the library).
# Element-wise operations, conversion, statistics, windows, logic, thresholds.
# Every .cpp below vector/<group>/ is a level source (compiled once per level); files below a common/ folder
# are compiled once, at the baseline instruction set (constant tables and other level-independent code).
file(GLOB_RECURSE vector_all CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
set(vector_level)
set(vector_common)
foreach(f IN LISTS vector_all)
  if(f MATCHES "/common/")
    list(APPEND vector_common ${f})
  else()
    list(APPEND vector_level ${f})
  endif()
endforeach()
if(vector_common)
  target_sources(quillon_waveprim_core PRIVATE ${vector_common})
endif()
if(vector_level)
  quillon_add_level_sources(quillon_waveprim_core GROUP vector SOURCES ${vector_level})
endif()
