# Short sessions in each protocol: quit during a search, MultiPV lines, resignation, FEN files.
tolvex_test(qa_sessions_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/uci_quit.cpp ${CMAKE_CURRENT_SOURCE_DIR}/uci_multipv.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/xboard_resign.cpp ${CMAKE_CURRENT_SOURCE_DIR}/fen_file.cpp
  LIBS tolvex_e2e_harness)
