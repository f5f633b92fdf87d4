# Release packages made by CPack (cmake --build --preset PRESET --target package):
#   windows preset: dorvane-VERSION-win64.zip, the two programs, a README for Windows users and
#                   the user's guide as HTML;
#   native preset:  dorvane_VERSION_amd64.deb, the native renderer, the man pages made from the
#                   guide, the copyright and changelog, a desktop entry, the Windows
#                   program (built by the windows preset, DORVANE_WINDOWS_EXE), a launcher that
#                   starts it under Wine, and the LV2 plugin's bundle in /usr/lib/lv2/dorvane.lv2.
# tools/package.sh builds both. A sanitizer build is never packaged.
if(DORVANE_SANITIZE)
  return()
endif()

set(CPACK_PACKAGE_NAME dorvane)
set(CPACK_PACKAGE_VENDOR "Dorvane")
# The project's address, named in the README.
set(dorvane_maintainer "Dorvane developers <dorvane@users.noreply.github.com>")
set(CPACK_PACKAGE_CONTACT "${dorvane_maintainer}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${dorvane_maintainer}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small polyphonic software synthesizer with a score player")
set(CPACK_PACKAGE_DESCRIPTION "\
One window of trackbars and lists, three drawn 88-key keyboards, a score
box with Play and Stop, and a record box that writes WAV files; 16 voices
at 192000 frames per second. The synthesizer is a Windows program, started
under Wine by the dorvane command. dorvane-render plays a score offline
into a WAV, FLAC, Ogg Vorbis, Ogg Opus or MP3 file, or to the audio output.
The LV2 instrument plugin dorvane.lv2 plays the same synthesizer in a DAW.")
set(CPACK_STRIP_FILES TRUE)
set(CPACK_SOURCE_GENERATOR "")
set(dorvane_packaging_dir ${CMAKE_SOURCE_DIR}/cmake/packaging)
set(dorvane_packaging_out ${CMAKE_BINARY_DIR}/packaging)

# The user's guide (doc/), turned into HTML and man pages by tools/guide.py.
include(${CMAKE_SOURCE_DIR}/cmake/guide.cmake)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(dorvane_zip_name dorvane-${PROJECT_VERSION}-win64)  # for the tests: CPack overwrites its own name
  set(CPACK_PACKAGE_FILE_NAME ${dorvane_zip_name})
  install(TARGETS dorvane dorvane-render RUNTIME DESTINATION .)

  # Notepad and every other Windows reader: CRLF line ends.
  file(READ ${dorvane_packaging_dir}/README-windows.txt readme)
  string(REPLACE "@VERSION@" "${PROJECT_VERSION}" readme "${readme}")
  string(REPLACE "\n" "\r\n" readme "${readme}")
  file(WRITE ${CMAKE_BINARY_DIR}/packaging/README.txt "${readme}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dorvane_packaging_dir}/README-windows.txt)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/README.txt DESTINATION .)

  # The guide as one HTML page beside the programs.
  add_custom_command(
    OUTPUT ${dorvane_packaging_out}/guide.html
    COMMAND ${DORVANE_GUIDE_PYTHON} ${dorvane_guide_tool} html ${PROJECT_VERSION}
            ${dorvane_packaging_out}/guide.html
    DEPENDS ${dorvane_guide_tool} ${dorvane_guide_files}
    VERBATIM)
  add_custom_target(dorvane-guide ALL DEPENDS ${dorvane_packaging_out}/guide.html)
  install(FILES ${dorvane_packaging_out}/guide.html DESTINATION .)
  # The factory sounds as files for users, beside the copy the programs carry.
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/sounds/ DESTINATION sounds)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # wine64: dorvane.exe is a 64-bit program. The font shows the Japanese labels. The libraries of
  # dorvane-render (libsndfile, libsoxr, PortAudio) come with their versions from SHLIBDEPS.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "wine, wine64, fonts-ipafont-gothic")

  dorvane_preset_binary_dir(windows windows_build)
  set(DORVANE_WINDOWS_EXE ${windows_build}/app/dorvane.exe CACHE FILEPATH
      "dorvane.exe of the windows preset, put into the Debian package")

  install(TARGETS dorvane-render RUNTIME DESTINATION bin)
  # The plugin's bundle where every LV2 host looks: its library (stripped with the programs) and
  # its Turtle files.
  install(TARGETS dorvane_lv2 LIBRARY DESTINATION lib/lv2/dorvane.lv2)
  install(DIRECTORY ${DORVANE_LV2_BUNDLE}/ DESTINATION lib/lv2/dorvane.lv2 FILES_MATCHING PATTERN "*.ttl")
  install(PROGRAMS ${dorvane_packaging_dir}/dorvane-launcher.sh DESTINATION bin RENAME dorvane)
  install(CODE "
    if(NOT EXISTS \"${DORVANE_WINDOWS_EXE}\")
      message(FATAL_ERROR \"no Windows program at ${DORVANE_WINDOWS_EXE}: build the windows preset first, or set DORVANE_WINDOWS_EXE\")
    endif()")
  install(FILES ${DORVANE_WINDOWS_EXE} DESTINATION lib/dorvane OPTIONAL)
  # Stripped like the native program; the host's strip does not read Windows programs.
  find_program(DORVANE_MINGW_STRIP x86_64-w64-mingw32-strip)
  if(DORVANE_MINGW_STRIP)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${DORVANE_MINGW_STRIP}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/dorvane/dorvane.exe\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endif()")
  else()
    install(CODE "message(FATAL_ERROR \"x86_64-w64-mingw32-strip is needed to strip dorvane.exe (Debian package binutils-mingw-w64-x86-64; bash tools/setup.sh installs it)\")")
  endif()

  # The man pages, made from the guide's chapters as tools/guide.py lists them for each.
  set(man_pages)
  foreach(entry ${dorvane_man_pages})
    string(REPLACE " " ";" entry "${entry}")
    list(GET entry 0 name)
    list(GET entry 1 section)
    set(man_page ${dorvane_packaging_out}/${name}.${section})
    add_custom_command(
      OUTPUT ${man_page}.gz
      COMMAND ${DORVANE_GUIDE_PYTHON} ${dorvane_guide_tool} man ${name} ${PROJECT_VERSION} ${man_page}
      COMMAND gzip -9nf ${man_page}
      DEPENDS ${dorvane_guide_tool} ${dorvane_guide_files}
      VERBATIM)
    list(APPEND man_pages ${man_page}.gz)
    install(FILES ${man_page}.gz DESTINATION share/man/man${section})
  endforeach()
  add_custom_target(dorvane-man ALL DEPENDS ${man_pages})

  # /usr/share/doc/dorvane: the copyright with the licence, and the changelog as a native
  # package carries it.
  file(READ ${CMAKE_SOURCE_DIR}/LICENSE licence)
  string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
  string(REGEX REPLACE "\n([^\n])" "\n \\1" licence "${licence}")
  file(WRITE ${dorvane_packaging_out}/copyright "\
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: dorvane
Upstream-Contact: ${dorvane_maintainer}

Files: *
Copyright: 2026 Dorvane developers
License: Expat
 ${licence}")
  file(READ ${dorvane_packaging_dir}/changelog changelog)
  string(REPLACE "@VERSION@" "${PROJECT_VERSION}" changelog "${changelog}")
  string(REPLACE "@MAINTAINER@" "${dorvane_maintainer}" changelog "${changelog}")
  file(WRITE ${dorvane_packaging_out}/changelog "${changelog}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE
               ${dorvane_packaging_dir}/changelog)
  add_custom_command(
    OUTPUT ${dorvane_packaging_out}/changelog.gz
    COMMAND gzip -9nkf ${dorvane_packaging_out}/changelog
    DEPENDS ${dorvane_packaging_out}/changelog
    VERBATIM)
  add_custom_target(dorvane-changelog ALL DEPENDS ${dorvane_packaging_out}/changelog.gz)
  install(FILES ${dorvane_packaging_out}/copyright ${dorvane_packaging_out}/changelog.gz
          DESTINATION share/doc/dorvane)

  # The desktop menu's entry, which starts the launcher (with a MIDI file or a sound file to open),
  # its icon, and the sound files' type, which the entry names.
  install(FILES ${dorvane_packaging_dir}/dorvane.desktop DESTINATION share/applications)
  install(FILES ${dorvane_packaging_dir}/dorvane-mime.xml DESTINATION share/mime/packages RENAME dorvane.xml)
  install(FILES ${dorvane_packaging_dir}/dorvane.svg DESTINATION share/icons/hicolor/scalable/apps)
  # The factory sounds as files for users, beside the copy the programs carry.
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/sounds/ DESTINATION share/dorvane/sounds)
endif()

include(CPack)
