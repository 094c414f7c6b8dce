# UCI sessions check every bestmove and ponder move with our own move generator.
tolvex_test(e2e_uci_sessions_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/uci_sessions.cpp
            LIBS tolvex_e2e_harness tolvex_board)
