# The terminal tests play output into libvterm, and one of them drives a small
# program on a pseudo-terminal. Included after the per-file test programs exist.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)

add_executable(terminal_probe ${CMAKE_CURRENT_LIST_DIR}/terminal_probe.cpp)
target_link_libraries(terminal_probe PRIVATE kv_platform)

foreach(t screen_encoder_test terminal_console_test)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE PkgConfig::VTERM)
  endif()
endforeach()
if(TARGET terminal_console_test)
  target_link_libraries(terminal_console_test PRIVATE util)
  target_compile_definitions(terminal_console_test PRIVATE KV_TERMINAL_PROBE_EXE="$<TARGET_FILE:terminal_probe>")
  add_dependencies(terminal_console_test terminal_probe)
endif()
