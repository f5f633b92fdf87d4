# The user's guide (doc/): tools/guide.py lists its chapters and the man pages made of them, and
# turns them into the packages' man pages and HTML and the page's Help. Sets DORVANE_GUIDE_PYTHON,
# dorvane_guide_tool, dorvane_guide_files (every chapter and picture, for DEPENDS) and dorvane_man_pages
# ("NAME SECTION" each).
find_program(DORVANE_GUIDE_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(DORVANE_GUIDE_PYTHON NAMES python3)
if(NOT DORVANE_GUIDE_PYTHON)
  message(FATAL_ERROR "python3 makes the user's guide: install the Debian package python3 (bash tools/setup.sh installs it)")
endif()
set(dorvane_guide_tool ${CMAKE_SOURCE_DIR}/tools/guide.py)
# A chapter added to guide.py is picked up at the next build.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dorvane_guide_tool})
foreach(what chapters man-pages)
  execute_process(COMMAND ${DORVANE_GUIDE_PYTHON} ${dorvane_guide_tool} ${what}
                  OUTPUT_VARIABLE listed OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" listed "${listed}")
  set(dorvane_guide_${what} ${listed})
endforeach()
# The pictures go into the HTML whole.
file(GLOB dorvane_guide_pictures CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/doc/images/*.png)
set(dorvane_guide_files ${dorvane_guide_chapters} ${dorvane_guide_pictures})
set(dorvane_man_pages ${dorvane_guide_man-pages})
