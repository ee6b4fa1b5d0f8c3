# Runs one example and checks the conventions every example keeps:
#   STATUS=usage: --help-like arguments print "usage: NAME" on standard output,
#     nothing on standard error, and exit 0;
#   STATUS=N: the program exits N and writes one line on standard error that
#     starts with its name (without a directory) and contains WANT (by default
#     the last argument); with N = 2 (bad arguments) nothing goes to standard
#     output.
# ARGS separates several arguments with '|'. UNREADABLE=path makes a file there
# that its owner cannot read and passes it as the last argument.
string(REPLACE "|" ";" args "${ARGS}")
if(UNREADABLE)
  execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(uid STREQUAL "0")
    message("SKIPPED: root reads every file")
    return()
  endif()
  file(WRITE ${UNREADABLE} "")
  file(CHMOD ${UNREADABLE} PERMISSIONS OWNER_WRITE)
  list(APPEND args ${UNREADABLE})
endif()
if(NOT DEFINED WANT)
  list(GET args -1 WANT)
endif()
get_filename_component(name ${PROGRAM} NAME)

execute_process(COMMAND ${PROGRAM} ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(run "${name} ${args}: exit ${rc}\nstdout: ${out}\nstderr: ${err}")
if(STATUS STREQUAL "usage")
  if(NOT rc EQUAL 0 OR NOT out MATCHES "^usage: ${name}[ \n]" OR NOT err STREQUAL "")
    message(FATAL_ERROR "expected the usage on standard output and exit 0\n${run}")
  endif()
  return()
endif()
if(NOT rc EQUAL STATUS)
  message(FATAL_ERROR "expected exit ${STATUS}\n${run}")
endif()
if(STATUS EQUAL 2 AND NOT out STREQUAL "")
  message(FATAL_ERROR "expected nothing on standard output\n${run}")
endif()
string(FIND "${err}" "${WANT}" at)
if(NOT err MATCHES "^${name}: [^\n]*\n$" OR at EQUAL -1)
  message(FATAL_ERROR "expected one line '${name}: ...' naming '${WANT}' on standard error\n${run}")
endif()
