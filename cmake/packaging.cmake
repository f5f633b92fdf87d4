# Release packages made by CPack (cmake --build --preset PRESET --target package):
#   windows preset: dorvane-VERSION-win64.zip, the two programs and a README for Windows users;
#   native preset:  dorvane_VERSION_amd64.deb, the native renderer with its man page, the Windows
#                   program (built by the windows preset, DORVANE_WINDOWS_EXE) and a launcher that
#                   starts it under Wine.
# tools/package.sh builds both. A sanitizer build is never packaged.
if(DORVANE_SANITIZE)
  return()
endif()

set(CPACK_PACKAGE_NAME dorvane)
set(CPACK_PACKAGE_VENDOR "Dorvane")
set(CPACK_PACKAGE_CONTACT "Dorvane developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small polyphonic software synthesizer with a score player")
set(CPACK_PACKAGE_DESCRIPTION "\
One window of trackbars and lists, three drawn 88-key keyboards, a score
box with Play and Stop, and a record box that writes WAV files; 16 voices
at 192000 frames per second. The synthesizer is a Windows program, started
under Wine by the dorvane command. dorvane-render plays a score offline
into a WAV file.")
set(CPACK_STRIP_FILES TRUE)
set(CPACK_SOURCE_GENERATOR "")
set(dorvane_packaging_dir ${CMAKE_SOURCE_DIR}/cmake/packaging)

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
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # wine64: dorvane.exe is a 64-bit program. The font shows the Japanese labels.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "wine, wine64, fonts-ipafont-gothic")

  set(DORVANE_WINDOWS_EXE ${CMAKE_SOURCE_DIR}/build/windows/app/dorvane.exe CACHE FILEPATH
      "dorvane.exe of the windows preset, put into the Debian package")

  install(TARGETS dorvane-render RUNTIME DESTINATION bin)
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
  endif()

  # The man page, made from the renderer's own --help and --version.
  find_program(DORVANE_HELP2MAN help2man)
  set(man_page ${CMAKE_BINARY_DIR}/packaging/dorvane-render.1)
  if(DORVANE_HELP2MAN)
    add_custom_command(
      OUTPUT ${man_page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
      COMMAND ${CMAKE_COMMAND} -E env DORVANE_RENDER=$<TARGET_FILE:dorvane-render>
              ${DORVANE_HELP2MAN} --no-info --section 1 --source "Dorvane ${PROJECT_VERSION}"
              --name "play a score on the synthesizer and write it to a WAV file"
              --output ${man_page} ${dorvane_packaging_dir}/help-for-man.sh
      COMMAND gzip -9nf ${man_page}
      DEPENDS dorvane-render ${dorvane_packaging_dir}/help-for-man.sh
      VERBATIM)
    add_custom_target(dorvane-man ALL DEPENDS ${man_page}.gz)
    install(FILES ${man_page}.gz DESTINATION share/man/man1)
  else()
    install(CODE "message(FATAL_ERROR \"help2man is needed for the man page of dorvane-render (bash tools/setup.sh installs it)\")")
  endif()
endif()

include(CPack)
