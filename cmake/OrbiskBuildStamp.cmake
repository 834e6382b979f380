# The build stamp: commit id, date, time and UTC offset, fixed when the build is configured so
# that it stays the same for the whole build.
find_package(Git QUIET)
set(ORBISK_COMMIT "unknown")
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=8 HEAD
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    OUTPUT_VARIABLE _orbisk_commit OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE _orbisk_git_rc ERROR_QUIET)
  if(_orbisk_git_rc EQUAL 0 AND _orbisk_commit)
    set(ORBISK_COMMIT "${_orbisk_commit}")
  endif()
endif()
string(TIMESTAMP ORBISK_BUILD_TIME "%Y-%m-%d %H:%M:%S +0000" UTC)
set(ORBISK_BUILD_STAMP "${ORBISK_COMMIT} ${ORBISK_BUILD_TIME}")
