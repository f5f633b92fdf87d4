# Run as a test: fails unless FILE exists.
# cmake -DFILE=PATH -DVARIABLE=CACHE_VARIABLE -DHINT=TEXT -P require_file.cmake
if(NOT EXISTS "${FILE}")
  message(FATAL_ERROR "no ${FILE}: ${HINT}, or set ${VARIABLE} to where it is")
endif()
