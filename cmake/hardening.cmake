# The distribution's hardening, as Debian builds its packages (dpkg-buildflags):
# stack protector, fortified string and memory functions, position-independent
# programs and relocations that are read-only after start. On in every build;
# the fortified functions need the optimiser and stay out of the sanitizer
# build, whose own checks cover the same ground.
option(KV_HARDENING "Build with the distribution's hardening flags" ON)
if(KV_HARDENING)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES C CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong)
  if(NOT KV_SANITIZE)
    add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  endif()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
