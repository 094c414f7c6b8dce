# Minutes of searches of a long bishop ending on 2 to 16 threads, stopped at random moments
# (TOLVEX_STRESS_SEARCHES searches per thread count, 1000 by default).
tolvex_test(parallel_stress_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/parallel_stress.cpp
            LIBS tolvex_e2e_harness LABELS slow)
