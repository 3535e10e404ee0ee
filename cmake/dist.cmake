# The distribution ZIPs: the program, the user guide and the reference as one DOS text
# file (made from docs/GUIDE.md and docs/REFERENCE.md by cmake/plaintext.cmake) and each
# sample in a folder of its own below SAMPLES, as it is shipped in examples/samples (its
# KAMBIO.CFG and rate page, all in 8.3 names), ready to be copied to C:\RATES, which its
# configuration names. The palmtop's is KAMBIO.ZIP (KAMBIO.EXE, its companion KAMBIOTS.EXE,
# KAMBIO.DOC), the Windows one KAMBIO-W.ZIP (kambio.exe, README.TXT). A companion's file
# name, when there is one, follows the guide's (its target is kambiots).
function(add_kambio_dist zip program guide)
  set(companion ${ARGN})
  set(dist ${CMAKE_BINARY_DIR}/dist)
  set(sources ${PROJECT_SOURCE_DIR}/docs/GUIDE.md ${PROJECT_SOURCE_DIR}/docs/REFERENCE.md)
  add_custom_command(OUTPUT ${dist}/${guide}
    COMMAND ${CMAKE_COMMAND} -DINPUTS=${PROJECT_SOURCE_DIR}/docs/GUIDE.md,${PROJECT_SOURCE_DIR}/docs/REFERENCE.md
            -DOUTPUT=${dist}/${guide} -P ${PROJECT_SOURCE_DIR}/cmake/plaintext.cmake
    DEPENDS ${sources} ${PROJECT_SOURCE_DIR}/cmake/plaintext.cmake
    COMMENT "${guide} from the guide and the reference")
  set(samples ${PROJECT_SOURCE_DIR}/examples/samples)
  # folder in the ZIP, then the sample's folder below examples/samples
  set(folders HTMLTAB html-table XMLFEED xml-feed TEXTLIST text-list CNB cnb-daily CBR cbr-daily
      SEARCH search-page USTABLE us-table BOC boc-history RBA rba-history EUROPE europe-calc)
  set(commands
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dist}/SAMPLES/DEMO
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/examples/palmtop/kambio.cfg ${dist}/SAMPLES/DEMO/KAMBIO.CFG
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/examples/palmtop/c/RATES/RATES.HTM ${dist}/SAMPLES/DEMO/RATES.HTM)
  list(LENGTH folders count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET folders ${i} shipped)
    list(GET folders ${j} folder)
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_directory ${samples}/${folder} ${dist}/SAMPLES/${shipped})
  endforeach()
  set(programs ${program})
  set(targets kambio)
  if(companion)
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:kambiots> ${dist}/${companion})
    list(APPEND programs ${companion})
    list(APPEND targets kambiots)
  endif()
  add_custom_target(dist
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${dist}/SAMPLES
    ${commands}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:kambio> ${dist}/${program}
    COMMAND ${CMAKE_COMMAND} -E chdir ${dist} ${CMAKE_COMMAND} -E tar cf ${CMAKE_BINARY_DIR}/${zip} --format=zip
            ${programs} ${guide} SAMPLES
    DEPENDS ${targets} ${dist}/${guide}
    COMMENT "${zip}")
endfunction()
