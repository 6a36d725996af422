# Runs the layering check on the fixture tree: it must fail, naming exactly
# the wrong includes the fixture holds.
execute_process(COMMAND ${PYTHON} ${CHECK} ${FIXTURE} RESULT_VARIABLE status OUTPUT_VARIABLE found)
file(READ ${EXPECTED} expected)
if(status EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with wrong includes")
endif()
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "the check found:\n${found}\nexpected:\n${expected}")
endif()
