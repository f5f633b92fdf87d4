# What one preset's build takes from another's: the build folders come from CMakePresets.json,
# where each preset names its own, and a test or package that finds the file missing says so.

# dorvane_preset_binary_dir(PRESET OUT): the build folder of the configure preset PRESET.
function(dorvane_preset_binary_dir preset out)
  set(presets_file ${CMAKE_SOURCE_DIR}/CMakePresets.json)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${presets_file})
  file(READ ${presets_file} presets)
  string(JSON count LENGTH "${presets}" configurePresets)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON name GET "${presets}" configurePresets ${i} name)
    if(name STREQUAL preset)
      string(JSON dir GET "${presets}" configurePresets ${i} binaryDir)
      string(REPLACE "\${sourceDir}" "${CMAKE_SOURCE_DIR}" dir "${dir}")
      string(REPLACE "\${presetName}" "${preset}" dir "${dir}")
      set(${out} ${dir} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "CMakePresets.json has no configure preset named ${preset}")
endfunction()

# dorvane_require_file_test(NAME FILE VARIABLE HINT): a test that fails unless FILE exists,
# naming the cache variable that sets it; the tests that read the file require it as a fixture.
function(dorvane_require_file_test name file variable hint)
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -DFILE=${file} -DVARIABLE=${variable} -DHINT=${hint}
                   -P ${CMAKE_SOURCE_DIR}/cmake/require_file.cmake)
  set_tests_properties(${name} PROPERTIES FIXTURES_SETUP ${name})
endfunction()
