# Sessions of the engine beside tablebase files that tbgen makes at test time; stockfish defends.
tolvex_test(e2e_tablebase_sessions_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tablebase_sessions.cpp
            LIBS tolvex_e2e_harness tolvex_tablebase tolvex_board)
target_compile_definitions(e2e_tablebase_sessions_test PRIVATE TBGEN_PATH="${TOLVEX_BIN_DIR}/tbgen"
                           TBCOMPRESS_PATH="${TOLVEX_BIN_DIR}/tbcompress")
foreach(t tbgen tbcompress)
  if(TARGET ${t})
    add_dependencies(e2e_tablebase_sessions_test ${t})
  endif()
endforeach()
