# One CTest test for each class of a Python unittest file that holds cases, named FILE.CLASS
# (dialogue_test.Batch), so that `ctest -R table_test.Errors` runs that class alone. The
# classes are read from the file at configure time, which is run again when the file changes:
# a new class is registered with no edit here.
#
# zenicorr_add_python_tests(FILE.py PYTHON ARG...) runs `PYTHON FILE.py ARG... -- CLASS` for
# each class, and sets FILE_tests (dialogue_test_tests) in the caller to the names registered,
# for the properties the caller gives them.
function(zenicorr_add_python_tests file python)
  get_filename_component(stem ${file} NAME_WE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/support/test_classes.py ${file}
    OUTPUT_VARIABLE classes RESULT_VARIABLE failed)
  if(failed OR NOT classes)
    message(FATAL_ERROR "no test classes read from ${file}")
  endif()
  set(names)
  foreach(class ${classes})
    add_test(NAME ${stem}.${class} COMMAND ${python} ${file} ${ARGN} -- ${class})
    list(APPEND names ${stem}.${class})
  endforeach()
  set(${stem}_tests ${names} PARENT_SCOPE)
endfunction()
