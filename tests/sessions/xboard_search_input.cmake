# Input during searches; engine moves are checked with our own move generator.
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/xboard_search_input.cpp)
  tolvex_test(e2e_xboard_search_input_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/xboard_search_input.cpp
              LIBS tolvex_e2e_harness tolvex_board)
endif()
