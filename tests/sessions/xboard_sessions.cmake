# xboard sessions check every engine move with our own move generator.
foreach(n protocol play)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/xboard_${n}.cpp)
    tolvex_test(e2e_xboard_${n}_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/xboard_${n}.cpp
                LIBS tolvex_e2e_harness tolvex_board)
  endif()
endforeach()
