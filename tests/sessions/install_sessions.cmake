# Started through links and installed with the build's own "cmake --install".
tolvex_test(e2e_install_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/install_sessions.cpp LIBS tolvex_e2e_harness)
target_compile_definitions(e2e_install_test PRIVATE TOLVEX_CMAKE_COMMAND="${CMAKE_COMMAND}"
                           TOLVEX_BUILD_DIR="${CMAKE_BINARY_DIR}")
