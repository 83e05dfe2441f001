# Fails when an object of the effect's DSP libraries takes hypot, the complex magnitude or
# square root, or the product or quotient of two complex values from the C library or the
# compiler's runtime rather than from DspLib/PortableMath.h: a * or / between two
# std::complex values, std::abs or std::sqrt of one, or std::hypot; or exp2 (the bit
# crusher's step), which the C library rounds differently on different processors.
#   cmake -DNM=<nm> -DLIBS=<archive|archive|...> -P own_math_check.cmake
string(REPLACE "|" ";" LIBS "${LIBS}")
set(found "")
foreach(lib IN LISTS LIBS)
  execute_process(COMMAND ${NM} -A -u ${lib} OUTPUT_VARIABLE out RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${lib}")
  endif()
  string(REGEX MATCHALL "[^\n]*[ \t]U (hypot|cabs|csqrt|__muldc3|__divdc3|exp2)\n" hits "${out}")
  foreach(hit IN LISTS hits)
    string(STRIP "${hit}" hit)
    string(APPEND found "  ${hit}\n")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "the system's versions are called here:\n${found}")
endif()
message(STATUS "no system version called in ${LIBS}")
