# Games saved by the engine, read back and replayed with our own board and ECO table.
tolvex_test(e2e_games_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/games_sessions.cpp ${CMAKE_SOURCE_DIR}/tests/driver/pgnread.cpp
    ${CMAKE_SOURCE_DIR}/driver/eco.cpp ${CMAKE_SOURCE_DIR}/driver/eco_data.cpp
    ${CMAKE_SOURCE_DIR}/driver/movearray.cpp
  LIBS tolvex_e2e_harness tolvex_board tolvex_platform)
