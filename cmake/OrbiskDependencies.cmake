# Third-party dependencies, all from Debian packages.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(cppzmq REQUIRED)          # brings the imported target libzmq through pkg-config
find_package(jsoncpp CONFIG REQUIRED)
# Debian's libzip CMake configuration insists on the separate zip tools; pkg-config does not.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
find_package(Eigen3 CONFIG REQUIRED NO_MODULE)
find_package(OpenMP REQUIRED COMPONENTS CXX)
find_package(OpenCVModules REQUIRED)   # cmake/FindOpenCVModules.cmake

# Warnings for the library's own targets.
function(orbisk_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(ORBISK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
