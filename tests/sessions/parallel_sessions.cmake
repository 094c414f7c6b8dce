# Protocol sessions of the engine on several threads.
tolvex_test(parallel_session_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/parallel_sessions.cpp
            LIBS tolvex_e2e_harness LABELS tsan)
